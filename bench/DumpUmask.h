// The umask a benchmark's dump files are made under, for one run: 077, as
// the device's services run, makes them private, and their appends lock a
// byte of the file itself; 022, the usual one, makes files that others may
// open, whose appends lock a byte of the user's lock file. Each writer
// benchmark runs under both, so that the two locks are measured side by side.
#ifndef KALVOR_BENCH_DUMP_UMASK_H
#define KALVOR_BENCH_DUMP_UMASK_H

#include <sys/stat.h>

constexpr mode_t kDeviceUmask = 077;
constexpr mode_t kUsualUmask = 022;

class DumpUmask {
public:
    explicit DumpUmask(mode_t mask) : previous_(umask(mask)) {}
    ~DumpUmask() { (void)umask(previous_); }
    DumpUmask(const DumpUmask&) = delete;
    DumpUmask& operator=(const DumpUmask&) = delete;

private:
    mode_t previous_;
};

#endif  // KALVOR_BENCH_DUMP_UMASK_H

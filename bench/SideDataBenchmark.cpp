// The side-data entries, to tmpfs, beside a plain POSIX append of the same
// number of bytes. Each run also reports its heap allocations and its
// thread's user time per record: the system calls are the writer's, the
// user part is what building the record's text and path costs on top. The
// entries run with the device's umask (private files) and the usual one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "AllocationCounter.h"
#include "DataDump.h"
#include "DumpUmask.h"
#include "MemoryPlatform.h"
#include "ScratchDir.h"

using namespace Vendor::Kalvor;

namespace {

struct Dir : ScratchDir {
    Dir() : ScratchDir("/dev/shm", "side"), path(ScratchDir::path()) {
        Vendor::Kalvor::Memory::SetDumpDir(path);
    }
    const std::string& path;
};

// Taken before the timed loop, reported after it. Every run carries both
// counters: the CSV reporter stops at a run without one.
class PerRecord {
public:
    PerRecord() : allocations_(AllocationCounter::Count()), userNs_(ThreadUserNs()) {}

    void Report(benchmark::State& state) const {
        const double records = static_cast<double>(state.iterations());
        state.counters["allocs/rec"] = benchmark::Counter(
            static_cast<double>(AllocationCounter::Count() - allocations_) / records);
        state.counters["user_ns/rec"] =
            benchmark::Counter(static_cast<double>(ThreadUserNs() - userNs_) / records);
    }

private:
    static int64_t ThreadUserNs() {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return static_cast<int64_t>(usage.ru_utime.tv_sec) * 1000000000 +
               static_cast<int64_t>(usage.ru_utime.tv_usec) * 1000;
    }

    uint64_t allocations_;
    int64_t userNs_;
};

void PosixAppend(benchmark::State& state, size_t bytes) {
    Dir dir;
    const std::string path = dir.path + "/baseline.txt";
    const std::string data(bytes, 'x');
    int64_t n = 0;
    const PerRecord perRecord;
    for (auto _ : state) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        benchmark::DoNotOptimize(write(fd, data.data(), data.size()));
        close(fd);
        if (++n % 100000 == 0) {
            dir.CutBack(state);
        }
    }
    perRecord.Report(state);
}

// One CRC record without a leading image is two lines of about 25 bytes.
void BM_Baseline_PosixAppend_CrcRecord(benchmark::State& state) {
    PosixAppend(state, 50);
}
BENCHMARK(BM_Baseline_PosixAppend_CrcRecord);

void BM_SaveCrcImgData(benchmark::State& state, mode_t mask) {
    const DumpUmask umask(mask);
    Dir dir;
    DataDump& dump = DataDump::GetInstance();
    ImageCrc crc;
    crc.lumaCrc = 0x7c0f3e21;
    crc.chromaCrc = 0xa5d2;
    int64_t n = 0;
    const PerRecord perRecord;
    for (auto _ : state) {
        dump.SaveCrcImgData(&crc);
        if (++n % 100000 == 0) {
            dir.CutBack(state);
        }
    }
    perRecord.Report(state);
}
BENCHMARK_CAPTURE(BM_SaveCrcImgData, private, kDeviceUmask);
BENCHMARK_CAPTURE(BM_SaveCrcImgData, others_may_open, kUsualUmask);

// 64 bytes of HDR metadata print as up to 256 characters and a newline.
void BM_Baseline_PosixAppend_HdrLine(benchmark::State& state) {
    PosixAppend(state, 200);
}
BENCHMARK(BM_Baseline_PosixAppend_HdrLine);

void BM_SaveHdrDynData_64Bytes(benchmark::State& state, mode_t mask) {
    const DumpUmask umask(mask);
    Dir dir;
    DataDump& dump = DataDump::GetInstance();
    uint8_t block[64];
    for (int i = 0; i < 64; ++i) {
        block[i] = static_cast<uint8_t>(i * 37);
    }
    int64_t n = 0;
    const PerRecord perRecord;
    for (auto _ : state) {
        dump.SaveHdrDynData(block, sizeof(block));
        if (++n % 100000 == 0) {
            dir.CutBack(state);
        }
    }
    perRecord.Report(state);
}
BENCHMARK_CAPTURE(BM_SaveHdrDynData_64Bytes, private, kDeviceUmask);
BENCHMARK_CAPTURE(BM_SaveHdrDynData_64Bytes, others_may_open, kUsualUmask);

}  // namespace

BENCHMARK_MAIN();

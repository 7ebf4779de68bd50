// The one scratch file a fuzz target that reads files through a path
// writes each input to: in memory where the machine has a tmpfs at /dev/shm
// (a file written and read at every run costs a disk's file system several
// times as much), else below TMPDIR. Removed at exit.
#ifndef KALVOR_FUZZ_FUZZ_SCRATCH_FILE_H
#define KALVOR_FUZZ_FUZZ_SCRATCH_FILE_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

inline const std::string& FuzzScratchFile() {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        const std::string dir = access("/dev/shm", W_OK) == 0      ? "/dev/shm"
                                : tmp != nullptr && tmp[0] != '\0' ? tmp
                                                                   : "/tmp";
        std::string name = dir + "/fuzz-scratch-XXXXXX";
        const int fd = mkstemp(&name[0]);
        if (fd < 0) {
            std::abort();
        }
        close(fd);
        return name;
    }();
    static const bool removed = std::atexit([] { unlink(path.c_str()); }) == 0;
    (void)removed;
    return path;
}

// The scratch file, holding `bytes` alone.
inline const std::string& FuzzScratchFileOf(const std::string& bytes) {
    const std::string& path = FuzzScratchFile();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
        std::fclose(out) != 0) {
        std::abort();
    }
    return path;
}

#endif  // KALVOR_FUZZ_FUZZ_SCRATCH_FILE_H

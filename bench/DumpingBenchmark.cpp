// Dumping frames, beside a baseline that opens, writes and closes the same
// bytes with plain POSIX calls, and one that also takes the library's write
// lock (one byte of the process's lock file locked and let go).
// Arguments: frame bytes, and 0 for tmpfs (/dev/shm) or 1 for the disk under
// the build directory. Whole files are appended in a directory only the user
// can change and in one that others may change too, each as private files
// (the device's umask) and as files others may open.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "DataDump.h"
#include "DumpUmask.h"
#include "MemoryPlatform.h"
#include "ScratchDir.h"
#include "WriteLock.h"

using namespace Vendor::Kalvor;

namespace {

constexpr int64_t kFullHdNv12 = 1920 * 1080 * 3 / 2;  // 3,110,400 bytes
constexpr int64_t kPacket = 64 * 1024;
// Individual images cycle through this many names, as a module armed for
// this many frames does; growing files are cut back after this many frames.
constexpr int kImagesPerRun = 16;

std::string Base(int64_t onDisk) {
    return onDisk != 0 ? std::filesystem::current_path().string() : "/dev/shm";
}

struct Run {
    explicit Run(benchmark::State& state)
        : scratch(Base(state.range(1)), "dump"),
          dir(scratch.path()),
          frame(static_cast<size_t>(state.range(0)), '\x5a') {
        Vendor::Kalvor::Memory::SetDumpDir(dir);
    }
    void Finish(benchmark::State& state) {
        state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
    }
    void CutBack(benchmark::State& state) { scratch.CutBack(state); }
    ScratchDir scratch;
    const std::string& dir;
    std::string frame;
};

SaveFrameDataParameter Frame(size_t size) {
    SaveFrameDataParameter parameter;
    parameter.moduleId = static_cast<MntnDataModuleIdType>(1);
    parameter.size = size;
    parameter.width = 1920;
    parameter.height = 1080;
    parameter.bitDepth = 8;
    return parameter;
}

void BM_Baseline_PosixAppend(benchmark::State& state) {
    Run run(state);
    const std::string path = run.dir + "/baseline.yuv";
    int64_t n = 0;
    for (auto _ : state) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, run.frame.data(), run.frame.size()) !=
                          static_cast<ssize_t>(run.frame.size())) {
            state.SkipWithError("write failed");
        }
        close(fd);
        if (++n % kImagesPerRun == 0) {
            run.CutBack(state);
        }
    }
    run.Finish(state);
}

// The same with the lock that an append to a file others may open holds
// (the lock file's byte): the difference to the plain baseline is what
// taking and letting go of it costs.
void BM_Baseline_PosixAppendLocked(benchmark::State& state) {
    Run run(state);
    const std::string path = run.dir + "/baseline.yuv";
    int64_t n = 0;
    for (auto _ : state) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        struct stat st;
        WriteLock lock;
        if (fd < 0 || fstat(fd, &st) != 0 || LockForWrite(st, lock) != WriteLockResult::LOCKED ||
            write(fd, run.frame.data(), run.frame.size()) !=
                static_cast<ssize_t>(run.frame.size())) {
            state.SkipWithError("write failed");
        }
        UnlockAfterWrite(lock);
        close(fd);
        if (++n % kImagesPerRun == 0) {
            run.CutBack(state);
        }
    }
    run.Finish(state);
}

// Frames appended to one growing file. In a directory of `mode`: 0700 is
// one only the user can change; 0777 one that others may change too (the
// device's own is group-writable), where the file's mode, 0644 under the
// usual umask, is what tells that nobody else can have linked it.
void WholeVideoFile(benchmark::State& state, mode_t mode, mode_t mask) {
    const DumpUmask umask(mask);
    Run run(state);
    if (chmod(run.dir.c_str(), mode) != 0) {
        state.SkipWithError("chmod failed");
    }
    Vendor::Kalvor::Memory::SetParameter("setsave,1,2147483647,1");
    DataDump& dump = DataDump::GetInstance();
    const SaveFrameDataParameter parameter = Frame(run.frame.size());
    int64_t n = 0;
    for (auto _ : state) {
        dump.SaveFrameData(run.frame.data(), "DECODER_OUTPUT", parameter);
        if (++n % kImagesPerRun == 0) {
            run.CutBack(state);
        }
    }
    run.Finish(state);
    Vendor::Kalvor::Memory::SetParameter("");
}

// Under the device's umask (private files, locked on their own byte) and
// the usual one (files others may open, locked in the lock file).
void BM_WholeVideoFile(benchmark::State& state, mode_t mask) {
    WholeVideoFile(state, 0700, mask);
}

void BM_WholeVideoFileSharedDir(benchmark::State& state, mode_t mask) {
    WholeVideoFile(state, 0777, mask);
}

void BM_Baseline_PosixNewFile(benchmark::State& state) {
    Run run(state);
    std::vector<std::string> paths;
    for (int i = 0; i < kImagesPerRun; ++i) {
        paths.push_back(run.dir + "/baseline_" + std::to_string(i) + ".yuv");
    }
    size_t n = 0;
    for (auto _ : state) {
        int fd =
            open(paths[n++ % paths.size()].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, run.frame.data(), run.frame.size()) !=
                          static_cast<ssize_t>(run.frame.size())) {
            state.SkipWithError("write failed");
        }
        close(fd);
    }
    run.Finish(state);
}

void BM_IndividualImages(benchmark::State& state) {
    Run run(state);
    DataDump& dump = DataDump::GetInstance();
    const SaveFrameDataParameter parameter = Frame(run.frame.size());
    // The module runs out after kImagesPerRun images and is armed again by
    // a text that differs, so the same sixteen names are overwritten.
    const std::string values[2] = {"setsave,1,16,0", "again setsave,1,16,0"};
    int64_t n = 0;
    Vendor::Kalvor::Memory::SetParameter(values[0]);
    for (auto _ : state) {
        dump.SaveFrameData(run.frame.data(), "DECODER_OUTPUT", parameter);
        if (++n % kImagesPerRun == 0) {
            Vendor::Kalvor::Memory::SetParameter(values[(n / kImagesPerRun) % 2]);
        }
    }
    run.Finish(state);
    Vendor::Kalvor::Memory::SetParameter("");
}

// Four channels dumping images at once: each iteration is 16 images per
// thread, beside four threads that do the same with POSIX calls over names
// of their own. The ratio is what writing images at the same time keeps of
// the storage's throughput.
constexpr int kThreads = 4;

template <typename Body>
void InThreads(const Body& body) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(body, t);
    }
    for (auto& thread : threads) {
        thread.join();
    }
}

void BM_Baseline_PosixNewFile4Threads(benchmark::State& state) {
    Run run(state);
    std::vector<std::string> paths;
    for (int i = 0; i < kThreads * kImagesPerRun; ++i) {
        paths.push_back(run.dir + "/baseline_" + std::to_string(i) + ".yuv");
    }
    for (auto _ : state) {
        InThreads([&](int t) {
            for (int i = 0; i < kImagesPerRun; ++i) {
                const std::string& path = paths[static_cast<size_t>(t * kImagesPerRun + i)];
                int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                if (fd >= 0) {
                    benchmark::DoNotOptimize(write(fd, run.frame.data(), run.frame.size()));
                    close(fd);
                }
            }
        });
    }
    state.SetBytesProcessed(state.iterations() * kThreads * kImagesPerRun *
                            static_cast<int64_t>(run.frame.size()));
}

void BM_IndividualImages4Threads(benchmark::State& state) {
    Run run(state);
    DataDump& dump = DataDump::GetInstance();
    const SaveFrameDataParameter parameter = Frame(run.frame.size());
    // Armed for one iteration's images by a text that differs each time, so
    // the same 64 names are overwritten.
    const std::string values[2] = {"setsave,1,64,0", "again setsave,1,64,0"};
    int64_t n = 0;
    for (auto _ : state) {
        Vendor::Kalvor::Memory::SetParameter(values[n++ % 2]);
        InThreads([&](int) {
            for (int i = 0; i < kImagesPerRun; ++i) {
                dump.SaveFrameData(run.frame.data(), "DECODER_OUTPUT", parameter);
            }
        });
    }
    state.SetBytesProcessed(state.iterations() * kThreads * kImagesPerRun *
                            static_cast<int64_t>(run.frame.size()));
    Vendor::Kalvor::Memory::SetParameter("");
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"bytes", "disk"});
    for (int64_t disk : {0, 1}) {
        for (int64_t bytes : {kFullHdNv12, kPacket}) {
            b->Args({bytes, disk});
        }
    }
    b->UseRealTime();
}

BENCHMARK(BM_Baseline_PosixAppend)->Apply(Sizes);
BENCHMARK(BM_Baseline_PosixAppendLocked)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_WholeVideoFile, private, kDeviceUmask)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_WholeVideoFile, others_may_open, kUsualUmask)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_WholeVideoFileSharedDir, private, kDeviceUmask)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_WholeVideoFileSharedDir, others_may_open, kUsualUmask)->Apply(Sizes);
BENCHMARK(BM_Baseline_PosixNewFile)->Apply(Sizes);
BENCHMARK(BM_IndividualImages)->Apply(Sizes);
BENCHMARK(BM_Baseline_PosixNewFile4Threads)->Apply(Sizes);
BENCHMARK(BM_IndividualImages4Threads)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();

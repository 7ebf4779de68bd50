// A directory of a benchmark's own, removed at the end, whose files can be
// cut back to nothing between timed stretches so that appends never fill
// the disk.
#ifndef KALVOR_BENCH_SCRATCH_DIR_H
#define KALVOR_BENCH_SCRATCH_DIR_H

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

class ScratchDir {
public:
    // `base`/kalvor-bench-`name`-pid.
    ScratchDir(const std::string& base, const std::string& name)
        : path_(base + "/kalvor-bench-" + name + "-" + std::to_string(getpid())) {
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }

    // Empties every file, outside the timing.
    void CutBack(benchmark::State& state) {
        state.PauseTiming();
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            std::filesystem::resize_file(entry.path(), 0);
        }
        state.ResumeTiming();
    }

private:
    std::string path_;
};

#endif  // KALVOR_BENCH_SCRATCH_DIR_H

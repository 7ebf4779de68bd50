// The side-data entries, to tmpfs, beside a plain POSIX append of the same
// number of bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "DataDump.h"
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

void PosixAppend(benchmark::State& state, size_t bytes) {
    Dir dir;
    const std::string path = dir.path + "/baseline.txt";
    const std::string data(bytes, 'x');
    int64_t n = 0;
    for (auto _ : state) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        benchmark::DoNotOptimize(write(fd, data.data(), data.size()));
        close(fd);
        if (++n % 100000 == 0) {
            dir.CutBack(state);
        }
    }
}

// One CRC record without a leading image is two lines of about 25 bytes.
void BM_Baseline_PosixAppend_CrcRecord(benchmark::State& state) {
    PosixAppend(state, 50);
}
BENCHMARK(BM_Baseline_PosixAppend_CrcRecord);

void BM_SaveCrcImgData(benchmark::State& state) {
    Dir dir;
    DataDump& dump = DataDump::GetInstance();
    ImageCrc crc;
    crc.lumaCrc = 0x7c0f3e21;
    crc.chromaCrc = 0xa5d2;
    int64_t n = 0;
    for (auto _ : state) {
        dump.SaveCrcImgData(&crc);
        if (++n % 100000 == 0) {
            dir.CutBack(state);
        }
    }
}
BENCHMARK(BM_SaveCrcImgData);

// 64 bytes of HDR metadata print as up to 256 characters and a newline.
void BM_Baseline_PosixAppend_HdrLine(benchmark::State& state) {
    PosixAppend(state, 200);
}
BENCHMARK(BM_Baseline_PosixAppend_HdrLine);

void BM_SaveHdrDynData_64Bytes(benchmark::State& state) {
    Dir dir;
    DataDump& dump = DataDump::GetInstance();
    uint8_t block[64];
    for (int i = 0; i < 64; ++i) {
        block[i] = static_cast<uint8_t>(i * 37);
    }
    int64_t n = 0;
    for (auto _ : state) {
        dump.SaveHdrDynData(block, sizeof(block));
        if (++n % 100000 == 0) {
            dir.CutBack(state);
        }
    }
}
BENCHMARK(BM_SaveHdrDynData_64Bytes);

}  // namespace

BENCHMARK_MAIN();

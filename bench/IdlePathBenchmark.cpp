// SaveFrameData on a frame that is not dumped: the cost every frame of every
// codec pays. The baseline does only the irreducible work: the lock, reading
// the switch, one comparison and one table lookup.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "AllocationCounter.h"
#include "CommonUtils.h"
#include "DataDump.h"
#ifdef KALVOR_BENCH_HOST_STORE
#include "ParamStore.h"
#else
#include "MemoryPlatform.h"
#endif

using namespace Vendor::Kalvor;

namespace {

const std::string kKey = "vendor.video.mntn";
// Arms module 5 only; the frames below belong to module 1. Fits the small
// string buffer, so reading it allocates nothing.
const std::string kValue = "setsave,5,1,0";

void SetSwitch(const std::string& value) {
#ifdef KALVOR_BENCH_HOST_STORE
    static const std::string dir = [] {
        std::string path = std::filesystem::temp_directory_path().string() + "/kalvor-bench-idle-" +
                           std::to_string(getpid());
        setenv("KALVOR_PARAM_DIR", path.c_str(), 1);
        return path;
    }();
    Vendor::Kalvor::Host::SetParameter(dir, kKey, value);
#else
    Vendor::Kalvor::Memory::SetParameter(value);
#endif
}

const char kFrame[64] = {};

SaveFrameDataParameter IdleFrame() {
    SaveFrameDataParameter parameter;
    parameter.moduleId = static_cast<MntnDataModuleIdType>(1);
    parameter.size = sizeof(kFrame);
    parameter.width = 1920;
    parameter.height = 1080;
    return parameter;
}

// Every run of every benchmark carries the counter: the CSV reporter stops
// at a run without one. The count is the whole process's, so with several
// threads the first one reports it for all of them, per frame of any
// thread, and the others add nothing.
void ReportAllocations(benchmark::State& state, uint64_t before) {
    double perFrame = 0;
    if (state.thread_index() == 0) {
        perFrame = static_cast<double>(AllocationCounter::Count() - before) /
                   (static_cast<double>(state.iterations()) * state.threads());
    }
    state.counters["allocs/frame"] = benchmark::Counter(perFrame);
}

struct Baseline {
    std::mutex mutex;
    std::string lastParameter = kValue;
    std::map<MntnDataModuleIdType, MntnDataSaveModule> table = {
        {static_cast<MntnDataModuleIdType>(5), MntnDataSaveModule{1, 0}}};
};

Baseline& SharedBaseline() {
    static Baseline baseline;
    return baseline;
}

void BM_Baseline_IrreducibleWork(benchmark::State& state) {
    if (state.thread_index() == 0) {
        SetSwitch(kValue);
    }
    Baseline& baseline = SharedBaseline();
    const std::string empty;
    const uint64_t before = AllocationCounter::Count();
    for (auto _ : state) {
        std::lock_guard<std::mutex> lock(baseline.mutex);
        std::string value = CommonUtils::GetPropertyValue(kKey, empty);
        if (value != baseline.lastParameter) {
            state.SkipWithError("the switch changed");
        }
        auto entry = baseline.table.find(static_cast<MntnDataModuleIdType>(1));
        benchmark::DoNotOptimize(entry);
    }
    ReportAllocations(state, before);
}
// KALVOR_BENCH_ITERATIONS=N runs each benchmark exactly N times, once, so
// that instruction counts (valgrind --tool=callgrind) divide cleanly.
void Configure(benchmark::internal::Benchmark* b) {
    if (const char* fixed = std::getenv("KALVOR_BENCH_ITERATIONS")) {
        b->Iterations(std::strtoll(fixed, nullptr, 10));
    } else {
        b->ThreadRange(1, 4);
    }
    b->UseRealTime();
}

BENCHMARK(BM_Baseline_IrreducibleWork)->Apply(Configure);

// The same work without the lock: what the lock itself costs when threads
// contend for it.
void BM_Baseline_WithoutLock(benchmark::State& state) {
    if (state.thread_index() == 0) {
        SetSwitch(kValue);
    }
    Baseline& baseline = SharedBaseline();
    const std::string empty;
    const uint64_t before = AllocationCounter::Count();
    for (auto _ : state) {
        std::string value = CommonUtils::GetPropertyValue(kKey, empty);
        benchmark::DoNotOptimize(value == baseline.lastParameter);
        auto entry = baseline.table.find(static_cast<MntnDataModuleIdType>(1));
        benchmark::DoNotOptimize(entry);
    }
    ReportAllocations(state, before);
}
BENCHMARK(BM_Baseline_WithoutLock)->Apply(Configure);

void BM_SaveFrameData_NotDumped(benchmark::State& state) {
    DataDump& dump = DataDump::GetInstance();
    const SaveFrameDataParameter parameter = IdleFrame();
    const std::string port = "DECODER_OUTPUT";
    if (state.thread_index() == 0) {
        SetSwitch(kValue);
        dump.SaveFrameData(kFrame, port, parameter);  // takes the value in
    }
    const uint64_t before = AllocationCounter::Count();
    for (auto _ : state) {
        dump.SaveFrameData(kFrame, port, parameter);
    }
    ReportAllocations(state, before);
}
BENCHMARK(BM_SaveFrameData_NotDumped)->Apply(Configure);

}  // namespace

BENCHMARK_MAIN();

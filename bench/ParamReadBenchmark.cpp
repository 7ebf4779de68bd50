// The host parameter read, as the dump switch makes it on every frame,
// beside an in-process baseline that copies the same value out of memory.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "CommonUtils.h"
#include "ParamStore.h"

namespace {

const std::string kKey = "vendor.video.mntn";

struct StoreFixture {
    StoreFixture() {
        dir = std::filesystem::temp_directory_path().string() + "/kalvor-bench-param-" +
              std::to_string(getpid());
        std::filesystem::remove_all(dir);
        setenv("KALVOR_PARAM_DIR", dir.c_str(), 1);
    }
    ~StoreFixture() { std::filesystem::remove_all(dir); }
    void Set(const std::string& value) { Vendor::Kalvor::Host::SetParameter(dir, kKey, value); }
    std::string dir;
};

StoreFixture& Store() {
    static StoreFixture store;
    return store;
}

// A value that fits the string's small buffer, and one that does not.
const std::string kShort = "setsave,1,2,0";
const std::string kLong = "setsave,0,1,30,1";

void BM_Baseline_InMemoryValue(benchmark::State& state) {
    const std::string stored = state.range(0) == 0 ? kShort : kLong;
    for (auto _ : state) {
        std::string value = stored;
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_Baseline_InMemoryValue)->Arg(0)->Arg(1)->ArgName("long");

void BM_HostStore_GetPropertyValue(benchmark::State& state) {
    Store().Set(state.range(0) == 0 ? kShort : kLong);
    const std::string empty;
    for (auto _ : state) {
        std::string value = Vendor::Kalvor::CommonUtils::GetPropertyValue(kKey, empty);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_HostStore_GetPropertyValue)->Arg(0)->Arg(1)->ArgName("long");

void BM_HostStore_GetPropertyValue_Threads(benchmark::State& state) {
    if (state.thread_index() == 0) {
        Store().Set(kShort);
    }
    const std::string empty;
    for (auto _ : state) {
        std::string value = Vendor::Kalvor::CommonUtils::GetPropertyValue(kKey, empty);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_HostStore_GetPropertyValue_Threads)->Threads(2)->Threads(4);

}  // namespace

BENCHMARK_MAIN();

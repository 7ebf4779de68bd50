// A frame whose switch text changed: parse and rebuild, beside a frame whose
// text did not change.
#include <benchmark/benchmark.h>

#include <string>

#include "DataDump.h"
#include "MemoryPlatform.h"

using namespace Vendor::Kalvor;

namespace {

const char kFrame[16] = {};

SaveFrameDataParameter IdleFrame() {
    SaveFrameDataParameter parameter;
    parameter.moduleId = static_cast<MntnDataModuleIdType>(1);  // never armed below
    parameter.size = sizeof(kFrame);
    return parameter;
}

void BM_Baseline_Unchanged(benchmark::State& state) {
    DataDump& dump = DataDump::GetInstance();
    Vendor::Kalvor::Memory::SetParameter("setsave,5,10,0");
    const SaveFrameDataParameter parameter = IdleFrame();
    for (auto _ : state) {
        dump.SaveFrameData(kFrame, "DECODER_INPUT", parameter);
    }
}
BENCHMARK(BM_Baseline_Unchanged);

// Two texts taken in turn, so that every frame sees a change.
void Changing(benchmark::State& state, const std::string& first, const std::string& second) {
    DataDump& dump = DataDump::GetInstance();
    const SaveFrameDataParameter parameter = IdleFrame();
    const long logsBefore = Vendor::Kalvor::Memory::LogCalls();
    bool odd = false;
    for (auto _ : state) {
        Vendor::Kalvor::Memory::SetParameter(odd ? first : second);
        odd = !odd;
        dump.SaveFrameData(kFrame, "DECODER_INPUT", parameter);
    }
    state.counters["logs/frame"] =
        benchmark::Counter(static_cast<double>(Vendor::Kalvor::Memory::LogCalls() - logsBefore) /
                           static_cast<double>(state.iterations()));
}

void BM_Changed_ThreeIntegers(benchmark::State& state) {
    Changing(state, "setsave,5,10,0", "setsave,5,10,1");
}
BENCHMARK(BM_Changed_ThreeIntegers);

void BM_Changed_FourIntegers(benchmark::State& state) {
    Changing(state, "setsave,5,6,100,1", "setsave,5,6,100,0");
}
BENCHMARK(BM_Changed_FourIntegers);

// The assignment of the new text alone, which every change includes.
void BM_Baseline_SetParameterOnly(benchmark::State& state) {
    bool odd = false;
    for (auto _ : state) {
        Vendor::Kalvor::Memory::SetParameter(odd ? "setsave,5,6,100,1" : "setsave,5,6,100,0");
        odd = !odd;
    }
}
BENCHMARK(BM_Baseline_SetParameterOnly);

}  // namespace

BENCHMARK_MAIN();

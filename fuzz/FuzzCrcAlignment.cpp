// A capture set against a CRC log, both drawn from a few pictures so that
// repeats (a still, a black intro) and frames the log lacks are common,
// with a cell budget from a few cells up, so that the cut at anchors and
// the fallback placement above the budget are explored as much as the
// whole table. Whatever the placement, the verdict must hold: every
// captured frame reported once and in capture order, log frames in log
// order, a match only where the pairs are equal, and an alignment found
// whenever one captured frame's pair is in the log.
#include <algorithm>
#include <vector>

#include "FuzzInput.h"
#include "dump/checks/CrcCheck.h"

using namespace Vendor::Kalvor::DumpTool;

namespace {

// Sizes that keep a run to microseconds: the whole table of the largest
// case is 8 Ki cells.
constexpr size_t kMostCaptured = 64;
constexpr size_t kMostLogged = 128;

FrameCrc Picture(uint8_t letter) {
    return {letter, ~uint32_t{letter}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const uint64_t budget = uint64_t{input.Take<uint16_t>()} + 1;
    // A few letters for the log, a few more for the capture: those the log
    // lacks are broken frames.
    const uint8_t letters = input.Take<uint8_t>() % 8 + 1;
    std::vector<LogFrame> log(input.Take<uint8_t>() % (kMostLogged + 1));
    std::vector<FrameCrc> capture(input.Take<uint8_t>() % (kMostCaptured + 1));
    for (size_t j = 0; j < log.size(); ++j) {
        log[j] = {100 + j, Picture(input.Take<uint8_t>() % letters)};
    }
    for (FrameCrc& frame : capture) {
        frame = Picture(input.Take<uint8_t>() % (letters + 4));
    }
    const Alignment alignment = AlignWithLog(capture, log, budget);

    bool anyInLog = false;
    for (const FrameCrc& frame : capture) {
        anyInLog = anyInLog || std::any_of(log.begin(), log.end(),
                                           [&](const LogFrame& f) { return f.crc == frame; });
    }
    if (alignment.found != anyInLog) {
        __builtin_trap();  // "no alignment found" only when no pair is in the log
    }
    uint64_t nextCapture = 0;
    uint64_t nextLog = 0;
    bool anyLog = false;
    for (const CheckStep& step : alignment.steps) {
        if (step.kind != CheckStep::kBetween) {
            if (step.capture != nextCapture++) {
                __builtin_trap();  // each captured frame once, in order
            }
        }
        if (step.kind == CheckStep::kNotInLog) {
            continue;
        }
        if (step.log >= log.size() || (anyLog && step.log < nextLog)) {
            __builtin_trap();  // log frames inside the log, in its order, once
        }
        anyLog = true;
        nextLog = step.log + 1;
        if (step.kind == CheckStep::kMatch && capture[step.capture] != log[step.log].crc) {
            __builtin_trap();  // a match is real
        }
        if (step.kind == CheckStep::kMismatch && capture[step.capture] == log[step.log].crc) {
            __builtin_trap();  // and a mismatch too
        }
    }
    if (alignment.found && nextCapture != capture.size()) {
        __builtin_trap();  // no captured frame left out
    }
    return 0;
}

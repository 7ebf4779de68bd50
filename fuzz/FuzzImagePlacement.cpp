// A per-image capture placed in a CRC log, both drawn from a few pictures
// so that repeated pairs, images of several channels and changed pictures
// are common. Whatever the placement: every image once and in capture
// order, each log frame taken by at most one image, a match only where the
// pairs are equal and a changed picture only where they differ, a repeat
// pointing at a log frame of its pair, and the frames between the first and
// the last match that no image took listed once each, in log order.
#include <vector>

#include "FuzzInput.h"
#include "dump/checks/ImagePlacement.h"

using namespace Vendor::Kalvor::DumpTool;

namespace {

constexpr size_t kMostImages = 200;
constexpr size_t kMostLogged = 300;

FrameCrc Picture(uint8_t letter) {
    return {letter, ~uint32_t{letter}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const uint8_t letters = input.Take<uint8_t>() % 8 + 1;
    std::vector<LogFrame> log(input.Take<uint16_t>() % (kMostLogged + 1));
    std::vector<FrameCrc> capture(input.Take<uint8_t>() % (kMostImages + 1));
    for (size_t j = 0; j < log.size(); ++j) {
        log[j] = {j, Picture(input.Take<uint8_t>() % letters)};
    }
    for (FrameCrc& image : capture) {
        image = Picture(input.Take<uint8_t>() % (letters + 3));
    }
    const Alignment alignment = PlaceImages(capture, log);

    std::vector<uint8_t> taken(log.size(), 0);
    uint64_t next = 0;
    bool any = false;
    uint64_t first = 0;
    uint64_t last = 0;
    size_t steps = 0;
    for (; steps < alignment.steps.size(); ++steps) {
        const CheckStep& step = alignment.steps[steps];
        if (step.kind == CheckStep::kBetween) {
            break;
        }
        if (step.capture != next++) {
            __builtin_trap();  // each image once, in capture order
        }
        if (step.kind == CheckStep::kNotInLog) {
            if (step.reason == CheckStep::kElsewhere &&
                (step.log >= log.size() || log[step.log].crc != capture[step.capture])) {
                __builtin_trap();  // a repeat names a frame of its pair
            }
            continue;
        }
        if (step.log >= log.size() || taken[step.log]++ != 0) {
            __builtin_trap();  // a log frame taken once
        }
        if ((step.kind == CheckStep::kMatch) != (log[step.log].crc == capture[step.capture])) {
            __builtin_trap();  // a match is real, a changed picture too
        }
        if (step.kind == CheckStep::kMatch) {
            first = any ? std::min(first, step.log) : step.log;
            last = any ? std::max(last, step.log) : step.log;
            any = true;
        }
    }
    if (alignment.found != any || (any && next != capture.size())) {
        __builtin_trap();  // found exactly when an image matched; none left out
    }
    uint64_t between = first;
    for (; steps < alignment.steps.size(); ++steps) {
        const CheckStep& step = alignment.steps[steps];
        while (between <= last && taken[between] != 0) {
            ++between;
        }
        if (step.kind != CheckStep::kBetween || step.log != between++) {
            __builtin_trap();  // the untaken frames between, in order, once
        }
    }
    while (any && between <= last && taken[between] != 0) {
        ++between;
    }
    if (any && between <= last) {
        __builtin_trap();  // an untaken frame between left out
    }
    return 0;
}

// Command line of kalvor-codec-sim.
#ifndef KALVOR_TOOLS_SIM_SIM_OPTIONS_H
#define KALVOR_TOOLS_SIM_SIM_OPTIONS_H

#include <cstdint>
#include <string>

#include "DumpPoints.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {

struct SimOptions {
    std::string input;  // a video file, or raw NV12/P010 frames with --size; empty: the pattern
    bool raw = false;   // `input` holds raw frames (--size given)
    uint32_t width = 1280;
    uint32_t height = 720;
    uint32_t bitDepth = 8;
    DumpModules modules;
    int32_t channel = 0;
    uint64_t frames = 0;    // 0: the input's frames, or 100 of the pattern
    double fps = 0;         // 0: as fast as it goes
    bool fpsGiven = false;  // a clip plays at its own rate unless --fps says otherwise
    int channels = 1;       // channels of the same clip, one thread each
    std::string output;     // the encoder's stream, for a clip
    std::string roi;        // the encoder's region-of-interest setting, sent per picture
    bool setSwitch = false;
    std::string switchValue;
    bool quiet = false;
};

enum class ParseResult { kRun, kHelp, kBadUsage };

// Fills `options` from the arguments; on kBadUsage `error` says what was wrong.
ParseResult ParseOptions(int argc, char** argv, SimOptions& options, std::string& error);

const char* UsageText();

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_SIM_SIM_OPTIONS_H

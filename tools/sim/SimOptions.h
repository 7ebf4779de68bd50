// The command line of kalvor-codec-sim: its option table, and what the
// options ask for.
#ifndef KALVOR_TOOLS_SIM_SIM_OPTIONS_H
#define KALVOR_TOOLS_SIM_SIM_OPTIONS_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "cli/CommandLine.h"
#include "cli/Status.h"
#include "hdr/Hdr10PlusRecord.h"
#include "sim/DumpPoints.h"
#include "sim/FaultInjection.h"
#include "sim/RunSwitch.h"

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
    BufferPadding padding;  // of the decoder-output and encoder-input buffers
    int32_t channel = 0;
    uint64_t frames = 0;    // 0: the input's frames, or 100 of the pattern
    double fps = 0;         // 0: as fast as it goes
    bool fpsGiven = false;  // a clip plays at its own rate unless --fps says otherwise
    int channels = 1;       // channels of the same clip, one thread each
    std::string output;     // the encoder's stream, for a clip; "-": standard output
    std::string roi;        // the encoder's region-of-interest setting, sent per picture
    // --hdr10plus: the records of an HDR10+ JSON by SequenceFrameIndex, put
    // on the pictures of those numbers in place of the pattern's or the
    // clip's own; null without it.
    std::shared_ptr<const std::map<uint64_t, Tools::Hdr10PlusRecord>> hdrRecords;
    // --inject: faults of known truth at chosen frames, and what became of
    // them; null without it.
    std::shared_ptr<FaultLog> faults;
    SwitchUse switchUse = SwitchUse::kLeftAlone;  // --set, --set-for-run
    std::string switchValue;
    bool quiet = false;
    LibraryCalls calls = LibraryCalls::kMade;  // --no-dump: left out

    // A clip through FFmpeg's libraries, rather than the pattern or raw frames.
    bool PlaysClip() const { return !input.empty() && !raw; }
};

// The options, the help made from them and the operands taken (none).
const Tools::CommandSpec& SimCommandSpec();

// Fills `options` from what the command line gave; bad usage naming the
// option otherwise.
Tools::Status ReadOptions(const Tools::Arguments& args, SimOptions& options);

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_SIM_SIM_OPTIONS_H

// Where a reference begins for a capture: a capture armed in the middle of
// a clip shows the clip from some frame on, and a reference decoded from
// the whole clip begins at its frame 0. Set frame by frame from their first
// frames, every one would differ.
#ifndef KALVOR_TOOLS_DUMP_CHECKS_REFERENCE_START_H
#define KALVOR_TOOLS_DUMP_CHECKS_REFERENCE_START_H

#include <cstdint>
#include <string>
#include <vector>

#include "cli/Status.h"
#include "dump/checks/CompareSource.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

struct ReferenceStart {
    enum class How {
        kAssumed,       // nothing told another start: frame 0, as before
        kSamePictures,  // the pictures of the capture's first frames are the reference's there
        kBestMatch,     // no picture is the same anywhere: the start of the highest PSNR
    };
    How how = How::kAssumed;
    uint64_t frame = 0;           // the reference frame the capture's frame 0 shows
    uint64_t looked = 0;          // capture frames looked at
    uint64_t matched = 0;         // of them, the same pictures as the reference's (kSamePictures)
    std::vector<uint64_t> alike;  // other starts that fit as well, the first few
    double psnrY = 0;             // kBestMatch: mean PSNR Y of the frames looked at
};

// Finds the reference frame that the capture's frame 0 shows, from frame 0
// of each: frame 0 itself where the capture's first frames are the
// reference's first ones; else where the same pictures follow each other
// in both (the CRCs of their planes compared, the reference read once),
// the start that most of
// the capture's first frames agree with, looking at more of them while
// several starts agree as well (a black intro); where no picture is the
// same anywhere (a lossy reference), the start of the highest mean PSNR Y
// over the first frames (among those whose luma is closest to the
// capture's first frame), taken only when it beats frame 0 by a decibel.
Tools::Status FindReferenceStart(CompareSource& capture, CompareSource& reference,
                                 ReferenceStart& out);

// Sets `reference` to begin where `capture` does: at `*pinned` (the
// command line's --ref-start) where given, bad usage past its last frame;
// else where FindReferenceStart finds it. `said` gets the lines to show: the
// start when one other than frame 0 was found, and the frame counts or
// rates when they then differ.
Tools::Status StartReference(CompareSource& capture, CompareSource& reference,
                             const uint64_t* pinned, std::vector<std::string>& said);

// The one line that says what was found: "capture frame 0 is reference
// frame 50 (the same pictures: 16 of the 16 frames looked at)".
std::string ReferenceStartText(const ReferenceStart& start);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_CHECKS_REFERENCE_START_H

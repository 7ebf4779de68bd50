// The buffer a capture's pictures lie in, decided once from all the
// evidence, the same for every command. The library writes a codec's buffer
// as it is and names only the visible size, so a hardware buffer (rows and
// planes padded to an alignment) is told by the file's size, and where
// several buffers explain it (packed among them) by the CRC log the decoder
// wrote beside it, which holds the pairs of the visible pictures: the buffer
// that puts the most sampled frames in the log wins, so one altered or lost
// frame does not lose it. Without a log that decides, the pictures do: read
// in the wrong buffer, neighbouring rows and frames no longer agree. What
// neither decides is said with every buffer that fits, never guessed
// silently; --stride and --plane-height always win, and evidence against
// them is said.
#ifndef KALVOR_TOOLS_DUMP_PICTURES_LAYOUT_RESOLVER_H
#define KALVOR_TOOLS_DUMP_PICTURES_LAYOUT_RESOLVER_H

#include <cstdint>
#include <string>
#include <vector>

#include "cli/InputFile.h"
#include "cli/Status.h"
#include "dump/pictures/CaptureOptions.h"
#include "dump/pictures/CrcLogs.h"
#include "dump/pictures/LayoutEvidence.h"
#include "formats/Picture420.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

struct LayoutDecision {
    enum class By {
        kOptions,   // --stride and --plane-height
        kSize,      // the one buffer that explains the size
        kLog,       // the CRC log bears it out better than any other
        kPictures,  // its pictures hold together far better than any other's
        kDoubt,     // neither decides: the likeliest of `fits`
    };
    By by = By::kSize;
    LayoutReading chosen;
    // The readings weighed, the likeliest first; empty when the size alone
    // decided.
    std::vector<LayoutReading> fits;
    // What the CRC log said of readings it did not decide between.
    std::string logSays;
    // Whether the readings differ in layout, so that pinning one takes --format.
    bool formatsDiffer = false;
    // What is said of it once, on standard error and on the report's page;
    // empty when a packed file is read packed.
    std::string note;
    bool warning = false;
    // The note already names the bytes after the whole frames, for a
    // buffer given that does not explain the size: no "cut frame" beside it.
    bool leftoverSaid = false;
};

// Decides the buffer of `question`'s files. `log` is the CRC log beside
// them (or named), read only where the size leaves a choice; none, or
// unusable, where there is none. Bad usage only for
// --stride or --plane-height that cannot hold the picture; a decision in
// doubt is returned as one (DoubtAsUsage() makes the error of the commands
// that stop on it).
Tools::Status ResolveLayout(const LayoutQuestion& question, const CaptureOptions& options,
                            const CrcLogRef& log, LayoutDecision& decision);

// A decision in doubt where a usable CRC log holds no sampled frame of any
// buffer that fits: the buffer matters to no verdict against that log.
bool LogHoldsNone(const LayoutDecision& decision);

// Bad usage that lists the buffers of a decision in doubt, each with its
// frame count and the options that pin it.
Tools::Status DoubtAsUsage(const LayoutQuestion& question, const LayoutDecision& decision);

// Of every buffer the picture may lie in (packed, padded, with a cut frame
// or not), the one that puts the most sampled frames in `log`; false when
// none puts any there. For saying why a capture has no frame in a log.
bool BestInLog(const LayoutQuestion& question, const HeldCrcLog& log, CrcArea area,
               LayoutReading& best);

// "--stride 2048 --plane-height 1088", with " --format p010" when `format`.
std::string PinText(const Tools::Picture420& buffer, bool format);
// "30 frames of stride 1280, plane height 768" or "32 frames packed", with
// the layout first when `format`, and the bytes of a cut frame.
std::string ReadingText(const LayoutReading& reading, bool format);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_PICTURES_LAYOUT_RESOLVER_H

// HDR10+ records as the dynamic-metadata JSON that encoders read (x265's
// --dhdr10-info) and HDR10+ tools write: JSONInfo, SceneInfo (one entry per
// record), SceneInfoSummary and ToolInfo, values as the codes the records
// hold. The layout has room for one window: each entry carries window 0,
// the whole picture, and NumberOfWindows says whether there are more.
// Written as the records come, so that memory follows the scenes (two
// numbers each), not the records.
#ifndef KALVOR_TOOLS_HDR_HDR10_PLUS_JSON_H
#define KALVOR_TOOLS_HDR_HDR10_PLUS_JSON_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/JsonWriter.h"
#include "hdr/Hdr10PlusRecord.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

class Hdr10PlusJsonWriter {
public:
    // JSONInfo: the profile of the whole log and the application version.
    void Begin(FILE* out, const char* profile, unsigned applicationVersion);
    // One record, the one at `sequenceIndex` of the log. A scene begins at
    // the first record, at one that differs from the record before it, and
    // after a record left out (`afterGap`).
    void Add(uint64_t sequenceIndex, const Tools::Hdr10PlusRecord& record, bool afterGap);
    // SceneInfoSummary and ToolInfo, which says the `order` the records are
    // in ("call order", or the display order and where it is from); the
    // caller checks the stream.
    void End(const std::string& order);

private:
    FILE* out_ = nullptr;
    Tools::JsonWriter json_{Tools::JsonWriter::Layout::kIndented};
    uint64_t records_ = 0;
    Tools::Hdr10PlusRecord previous_;
    std::vector<uint64_t> sceneFirst_;   // SequenceFrameIndex of each scene's first record
    std::vector<uint64_t> sceneFrames_;  // records in each scene
};

// The profile of a log: the one every record has, "N/A" when they differ
// or there are none.
class LogProfile {
public:
    void Add(const Tools::Hdr10PlusRecord& record);
    const char* Name() const;

private:
    const char* common_ = nullptr;
    bool mixed_ = false;
};

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_HDR_HDR10_PLUS_JSON_H

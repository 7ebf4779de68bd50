// The HDR10+ JSON that encoders read (and `hdr --json` writes) read back
// into records: one per SceneInfo entry, keyed by its SequenceFrameIndex.
// The layout carries window 0 and no more; what it leaves out of a record
// (fraction_bright_pixels, colour saturation, the peak tables) is zero.
#ifndef KALVOR_TOOLS_HDR_HDR10_PLUS_JSON_READER_H
#define KALVOR_TOOLS_HDR_HDR10_PLUS_JSON_READER_H

#include <cstdint>
#include <map>
#include <string>

#include "cli/Status.h"
#include "hdr/Hdr10PlusRecord.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {

// A bound on the file: a JSON of a long grade is some hundreds of bytes a
// picture.
constexpr uint64_t kHdr10PlusJsonMaxBytes = uint64_t{256} << 20;

// Reads the file at `path`. A failure names the file and, for a value out
// of the field's range or of the wrong type, the entry and the field.
Status ReadHdr10PlusJson(const std::string& path, std::map<uint64_t, Hdr10PlusRecord>& out);

// The same from text already read; `name` is what messages call it.
Status ParseHdr10PlusJson(const std::string& text, const std::string& name,
                          std::map<uint64_t, Hdr10PlusRecord>& out);

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_HDR_HDR10_PLUS_JSON_READER_H

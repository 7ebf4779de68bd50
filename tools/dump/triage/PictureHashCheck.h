// A picture set against the decoded picture hash its stream carries for it:
// each plane hashed as the message says (MD5, CRC or checksum) and compared.
#ifndef KALVOR_TOOLS_DUMP_TRIAGE_PICTURE_HASH_CHECK_H
#define KALVOR_TOOLS_DUMP_TRIAGE_PICTURE_HASH_CHECK_H

#include <cstdint>
#include <string>

#include "dump/checks/Compare.h"
#include "formats/Picture420.h"
#include "formats/StreamPictureHashes.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

// Why the pictures of `picture`'s geometry cannot be set against hashes of
// `hashed` (another size, a cropped stream, another depth); empty when they
// can.
std::string HashMismatchOfGeometry(const Tools::HashedGeometry& hashed,
                                   const Tools::Picture420& picture);

// The hashes of `kind` of `frame`'s three planes.
struct FrameHashes {
    Tools::PictureHashKind kind = Tools::PictureHashKind::kMd5;
    Tools::PlaneHash planes[3];
};
FrameHashes HashFrame(const FramePlanes& frame, const Tools::Picture420& picture,
                      Tools::PictureHashKind kind);

// The planes (kLumaDiffers, kUDiffers, kVDiffers) whose hashes are not
// `expected`'s: 0 when all agree. Hashes of another kind differ in all.
uint8_t HashDifferences(const FrameHashes& hashes, const Tools::StreamPicture& expected);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_TRIAGE_PICTURE_HASH_CHECK_H

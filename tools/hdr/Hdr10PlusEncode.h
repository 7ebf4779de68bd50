// HDR10+ records written back into their bitstream (the T.35 payload,
// country code first), and into an SEI NAL unit of H.264 or H.265, for the
// simulator, which has records to carry that no encoder of its own writes.
#ifndef KALVOR_TOOLS_HDR_HDR10_PLUS_ENCODE_H
#define KALVOR_TOOLS_HDR_HDR10_PLUS_ENCODE_H

#include <cstdint>
#include <vector>

#include "hdr/Hdr10PlusRecord.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {

// Every field of `record` in the order of the syntax, the counts taken
// from its vectors; DecodeHdr10Plus reads it back the same.
std::vector<uint8_t> EncodeHdr10Plus(const Hdr10PlusRecord& record);

// One SEI NAL unit, start code first, holding `payload` as
// user_data_registered_itu_t_t35 (payloadType 4), emulation prevention
// bytes put in: a prefix SEI for H.265, an SEI for H.264.
std::vector<uint8_t> Hdr10PlusSeiNal(const std::vector<uint8_t>& payload, bool h265);

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_HDR_HDR10_PLUS_ENCODE_H

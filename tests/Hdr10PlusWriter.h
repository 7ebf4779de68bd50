// HDR10+ records (the T.35 payload, country code first) for tests that need
// real ones: crafted ones for the decoder, and ones to put into SEI for
// FFmpeg to read.
#ifndef KALVOR_TESTS_HDR10_PLUS_WRITER_H
#define KALVOR_TESTS_HDR10_PLUS_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

#include "hdr/Hdr10PlusRecord.h"

namespace Vendor {
namespace Kalvor {
namespace Testing {

// Every field of `record`, in the order of the syntax; counts are taken
// from the vectors (windows.size() is num_windows, and so on).
std::vector<uint8_t> WriteHdr10Plus(const Tools::Hdr10PlusRecord& record);

// A NAL unit of one SEI message user_data_registered_itu_t_t35 carrying
// `payload`, as an encoder writes it: a four-byte start code, `header` (the
// NAL unit header: "\x06" for H.264, "\x4e\x01" for an H.265 prefix SEI),
// the message and the stop bit, emulation prevention put in.
std::string T35SeiNal(const std::string& header, const std::vector<uint8_t>& payload);

// Records of the tests. Version 1, one window, 400 cd/m2, maxscl 17830
// 16895 14252, average 1037, nine percentiles (1 5 10 25 50 75 90 95 99 at
// 0 0 3 3 4 4 5 7 10), bright pixels 1, knee point (10, 20), nine anchors
// 102 205 ... 922, no saturation mapping: profile B.
Tools::Hdr10PlusRecord ProfileB();
// Version 1, one window, no curve, 0 cd/m2, three percentiles: profile A.
Tools::Hdr10PlusRecord ProfileA();
// Three windows and every optional part: both peak tables, the processing
// windows' geometry, saturation weights, fields at their widest values.
Tools::Hdr10PlusRecord EveryField();

}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TESTS_HDR10_PLUS_WRITER_H

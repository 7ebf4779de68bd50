// Writes HDR10+ records (the T.35 payload, country code first) bit by bit
// from the syntax table, for tests that need real records: crafted ones for
// the decoder, and ones to put into SEI for FFmpeg to read.
#ifndef KALVOR_TESTS_HDR10_PLUS_WRITER_H
#define KALVOR_TESTS_HDR10_PLUS_WRITER_H

#include <cstdint>
#include <vector>

#include "Hdr10PlusRecord.h"

namespace Vendor {
namespace Kalvor {
namespace Testing {

class BitWriter {
public:
    void Put(uint32_t value, unsigned bits);
    // Zero bits to the byte's end.
    std::vector<uint8_t> Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    unsigned used_ = 8;  // bits used in the last byte
};

// Every field of `record`, in the order of the syntax; counts are taken
// from the vectors (windows.size() is num_windows, and so on).
std::vector<uint8_t> WriteHdr10Plus(const Tools::Hdr10PlusRecord& record);

}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TESTS_HDR10_PLUS_WRITER_H

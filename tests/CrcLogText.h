// The decoder's CRC log as the tests write it, with zlib's CRC-32 computed
// here (never the tools' own): the lines of one frame, and pictures of
// random bytes to put in captures.
#ifndef KALVOR_TESTS_CRC_LOG_TEXT_H
#define KALVOR_TESTS_CRC_LOG_TEXT_H

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace Vendor {
namespace Kalvor {
namespace Testing {

// "frame[N]-Luma: ..." and "frame[N]-Chroma: ..." of `frame`, whose first
// `lumaBytes` bytes are its luma plane.
inline std::string CrcLogLines(uint64_t number, const std::string& frame, size_t lumaBytes) {
    const Bytef* at = reinterpret_cast<const Bytef*>(frame.data());
    char lines[96];
    std::snprintf(lines, sizeof(lines), "frame[%llu]-Luma: %08lx\nframe[%llu]-Chroma: %08lx\n",
                  static_cast<unsigned long long>(number),
                  crc32(0L, at, static_cast<uInt>(lumaBytes)),
                  static_cast<unsigned long long>(number),
                  crc32(0L, at + lumaBytes, static_cast<uInt>(frame.size() - lumaBytes)));
    return lines;
}

// `size` random bytes, the same for the same seed.
inline std::string RandomPicture(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& b : bytes) {
        b = static_cast<char>(random() & 0xff);
    }
    return bytes;
}

}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TESTS_CRC_LOG_TEXT_H

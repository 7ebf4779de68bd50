// NAL units as the tests write them: a start code, the header bytes
// given, then filler.
#ifndef KALVOR_TESTS_NAL_TEXT_H
#define KALVOR_TESTS_NAL_TEXT_H

#include <cstdint>
#include <initializer_list>
#include <string>

namespace Vendor {
namespace Kalvor {
namespace Tools {

inline std::string Nal(std::initializer_list<uint8_t> header, bool longStartCode = false) {
    std::string nal = longStartCode ? std::string("\0\0\0\1", 4) : std::string("\0\0\1", 3);
    for (uint8_t byte : header) {
        nal += static_cast<char>(byte);
    }
    return nal + "\x11\x22\x33";
}

// Appends an H.265 stream from its second key frame on (its second VPS,
// with the four-byte start code x265 writes) to `joined`, after an end of
// sequence where `joined` holds a stream already: streams joined as a
// player joins clips. False where the stream has no second VPS.
inline bool JoinAfterEndOfSequence(std::string& joined, const std::string& stream) {
    const std::string vps("\0\0\0\1\x40\x01", 6);
    const size_t first = stream.find(vps);
    const size_t second = first == std::string::npos ? first : stream.find(vps, first + 1);
    if (second == std::string::npos) {
        return false;
    }
    if (!joined.empty()) {
        joined += std::string("\0\0\0\1\x48\x01", 6);  // end of sequence
    }
    joined += stream.substr(second);
    return true;
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TESTS_NAL_TEXT_H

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

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TESTS_NAL_TEXT_H

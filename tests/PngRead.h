// Reading back the PNG files the tools make, through libpng: as 8-bit RGB,
// whatever their own format.
#ifndef KALVOR_TESTS_PNG_READ_H
#define KALVOR_TESTS_PNG_READ_H

#include <cstdint>
#include <string>
#include <vector>

namespace Vendor {
namespace Kalvor {
namespace Testing {

bool ReadPng(const std::string& path, uint32_t& width, uint32_t& height, std::vector<uint8_t>& rgb);
bool ReadPngBytes(const std::vector<uint8_t>& png, uint32_t& width, uint32_t& height,
                  std::vector<uint8_t>& rgb);

}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TESTS_PNG_READ_H

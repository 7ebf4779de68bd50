/*
 * Decodes a PNG from a file or from memory through libpng's simplified API. Each reader zeroes the
 * image struct and sets its version, as libpng requires, before the begin call parses the header.
 * Only when that succeeds does Finish write the outputs.
 */
#include "PngRead.h"

#include <png.h>

#include <cstring>

namespace Vendor {
namespace Kalvor {
namespace Testing {
namespace {

bool Finish(png_image& image, uint32_t& width, uint32_t& height, std::vector<uint8_t>& rgb) {
    // Set before sizing, because PNG_IMAGE_SIZE depends on the format: a 10x4 image needs 10 * 3 *
    // 4 = 120 bytes.
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    width = image.width;
    height = image.height;
    // The zero stride means rows are packed without padding.
    return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

}  // namespace

bool ReadPng(const std::string& path, uint32_t& width, uint32_t& height,
             std::vector<uint8_t>& rgb) {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    return png_image_begin_read_from_file(&image, path.c_str()) != 0 &&
           Finish(image, width, height, rgb);
}

bool ReadPngBytes(const std::vector<uint8_t>& png, uint32_t& width, uint32_t& height,
                  std::vector<uint8_t>& rgb) {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    return png_image_begin_read_from_memory(&image, png.data(), png.size()) != 0 &&
           Finish(image, width, height, rgb);
}

}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor

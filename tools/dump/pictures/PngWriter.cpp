/*
 * Encodes through libpng, whose errors come back by longjmp rather than by return value, so every
 * failure leaves through one cleanup branch.
 */
#include "dump/pictures/PngWriter.h"

#include <png.h>

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

Tools::Status WritePng(FILE* out, const std::string& name, uint32_t width, uint32_t height,
                       const std::vector<uint8_t>& rgb) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // A failed create call gives null and is caught before png_jmpbuf() is used; a later libpng
    // error lands here a second time, with setjmp() nonzero.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return Tools::Status::Failure(name + ": PNG encoding failed");
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y) {
        // The offset is computed in 64 bits; `rgb` must hold width * height * 3 bytes.
        png_write_row(png, const_cast<png_bytep>(rgb.data() + uint64_t{y} * width * 3));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return Tools::Status::Ok();
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

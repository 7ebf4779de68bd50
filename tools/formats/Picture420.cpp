#include "Picture420.h"

#include <cstddef>
#include <cstdint>

#include "Numbers.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {

const char* LayoutName(Layout layout) {
    switch (layout) {
        case Layout::kNv12:
            return "nv12";
        case Layout::kP010:
            return "p010";
        case Layout::kI420:
            return "i420";
    }
    return "?";
}

bool ParseLayout(const std::string& text, Layout& layout) {
    for (Layout candidate : {Layout::kNv12, Layout::kP010, Layout::kI420}) {
        if (text == LayoutName(candidate)) {
            layout = candidate;
            return true;
        }
    }
    return false;
}

Status Picture420::Make(uint32_t width, uint32_t height, Layout layout, Picture420& out) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide) {
        return Status::Failure(size + ": no picture size (each side is 1 to " +
                               std::to_string(kMaxPictureSide) + ")");
    }
    Picture420 picture;
    picture.width_ = width;
    picture.height_ = height;
    picture.layout_ = layout;
    // Within the bound a frame is at most about 12 GiB: no product wraps in
    // 64 bits, but a 32-bit process cannot hold such a frame.
    if (picture.frameBytes() > static_cast<uint64_t>(PTRDIFF_MAX)) {
        return Status::Failure(size + " " + LayoutName(layout) + ": a frame of " +
                               std::to_string(picture.frameBytes()) +
                               " bytes does not fit in this process's memory");
    }
    out = picture;
    return Status::Ok();
}

std::string Picture420::SizeText() const {
    return std::to_string(width_) + "x" + std::to_string(height_);
}

Status ParseSize(const std::string& option, const std::string& text, uint32_t& width,
                 uint32_t& height) {
    const size_t x = text.find('x');
    uint64_t w = 0;
    uint64_t h = 0;
    if (x == std::string::npos ||
        !ParseUnsigned(option, text.substr(0, x), 1, kMaxPictureSide, w).ok() ||
        !ParseUnsigned(option, text.substr(x + 1), 1, kMaxPictureSide, h).ok()) {
        return Status::Usage("bad value for " + option + ": '" + text + "' (WxH, each side 1 to " +
                             std::to_string(kMaxPictureSide) + ")");
    }
    width = static_cast<uint32_t>(w);
    height = static_cast<uint32_t>(h);
    return Status::Ok();
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

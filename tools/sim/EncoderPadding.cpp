#include "sim/EncoderPadding.h"

#include <cstring>

namespace Vendor {
namespace Kalvor {
namespace Sim {

const PictureView& EncoderPadding::Fit(const PictureView& picture) {
    const Tools::Picture420& in = picture.geometry;
    if (in.width() % 2 == 0 && in.height() % 2 == 0) {
        return picture;
    }
    // One more column or row keeps the side below the bound every size
    // checked by Picture420 has, and the chroma geometry as it was.
    Tools::Picture420 out;
    if (!Tools::Picture420::Make(in.width() + in.width() % 2, in.height() + in.height() % 2,
                                 in.layout(), out)
             .ok()) {
        return picture;
    }
    buffer_.resize(static_cast<size_t>(out.frameBytes()));
    const size_t sample = in.bytesPerSample();
    const size_t inRow = static_cast<size_t>(LumaRowBytes(in));
    const size_t outRow = static_cast<size_t>(LumaRowBytes(out));
    const uint8_t* from = picture.data;
    uint8_t* to = buffer_.data();
    for (uint32_t y = 0; y < in.height(); ++y) {
        std::memcpy(to + y * outRow, from + y * inRow, inRow);
        if (outRow > inRow) {
            std::memcpy(to + y * outRow + inRow, from + y * inRow + inRow - sample, sample);
        }
    }
    if (out.height() > in.height()) {
        std::memcpy(to + in.height() * outRow, to + (in.height() - 1) * outRow, outRow);
    }
    std::memcpy(to + out.lumaBytes(), from + in.lumaBytes(), static_cast<size_t>(in.chromaBytes()));
    padded_.data = buffer_.data();
    padded_.geometry = out;
    return padded_;
}

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

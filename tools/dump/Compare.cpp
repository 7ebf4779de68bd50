#include "Compare.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "Numbers.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

PlanePsnr ComparePlanes(const PlanarFrame& a, const PlanarFrame& b) {
    PlanePsnr result;
    const uint64_t luma = a.picture.lumaSamples();
    const uint64_t chroma = a.picture.chromaSamples();
    const uint64_t counts[3] = {luma, chroma, chroma};
    const bool wide = a.bits > 8 || b.bits > 8;
    const double peak = std::pow(2.0, wide ? std::max(a.bits, b.bits) : 8) - 1;
    uint64_t offset = 0;
    for (int plane = 0; plane < 3; ++plane) {
        double sum = 0;
        for (uint64_t i = 0; i < counts[plane]; ++i) {
            const uint64_t at = offset + i;
            int32_t x = wide ? (a.samples[2 * at] | (a.samples[2 * at + 1] << 8)) : a.samples[at];
            int32_t y = wide ? (b.samples[2 * at] | (b.samples[2 * at + 1] << 8)) : b.samples[at];
            const double d = x - y;
            sum += d * d;
        }
        offset += counts[plane];
        result.identical[plane] = sum == 0;
        result.db[plane] = sum == 0 ? std::numeric_limits<double>::infinity()
                                    : 10 * std::log10(peak * peak * counts[plane] / sum);
    }
    return result;
}

bool Y4mReader::Open(const std::string& path, std::string& error) {
    path_ = path;
    if (!file_.Open(path, error)) {
        return false;
    }
    char head[512] = {};
    const uint64_t n = std::min<uint64_t>(sizeof(head), file_.FileBytes());
    if (!file_.ReadAt(0, reinterpret_cast<uint8_t*>(head), n, error)) {
        return false;
    }
    const char* end = static_cast<const char*>(std::memchr(head, '\n', static_cast<size_t>(n)));
    if (end == nullptr || std::strncmp(head, "YUV4MPEG2 ", 10) != 0) {
        error = path + ": not a YUV4MPEG2 file";
        return false;
    }
    std::istringstream fields(std::string(head + 10, static_cast<size_t>(end - (head + 10))));
    std::string colour = "420jpeg";
    uint64_t width = 0;
    uint64_t height = 0;
    for (std::string field; fields >> field;) {
        // A size that is no plain number in range is no size: refused below.
        if (field[0] == 'W') {
            (void)Tools::ParseUnsigned("W", field.substr(1), 1, Tools::kMaxPictureSide, width);
        } else if (field[0] == 'H') {
            (void)Tools::ParseUnsigned("H", field.substr(1), 1, Tools::kMaxPictureSide, height);
        } else if (field[0] == 'C') {
            colour = field.substr(1);
        }
    }
    if (colour == "420p10") {
        bits_ = 10;
    } else if (colour != "420jpeg" && colour != "420mpeg2" && colour != "420paldv" &&
               colour != "420") {
        error = path + ": colour space " + colour + " is not 4:2:0 of 8 or 10 bits";
        return false;
    }
    // Planar samples of one or two bytes: the sizes of I420, or of P010,
    // whose planes hold as many bytes.
    if (!Tools::Picture420::Make(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                 bits_ > 8 ? Tools::Layout::kP010 : Tools::Layout::kI420, picture_)
             .ok()) {
        error = path + ": no picture size in the header";
        return false;
    }
    header_ = static_cast<uint64_t>(end - head) + 1;
    frameBytes_ = picture_.frameBytes();
    frames_ = (file_.FileBytes() - header_) / (frameBytes_ + 6);
    return true;
}

bool Y4mReader::Read(uint64_t index, PlanarFrame& frame, std::string& error) {
    const uint64_t at = header_ + index * (frameBytes_ + 6);
    uint8_t marker[6];
    if (!file_.ReadAt(at, marker, sizeof(marker), error) ||
        std::memcmp(marker, "FRAME\n", 6) != 0) {
        error = path_ + ": frame " + std::to_string(index) +
                " does not start with a plain FRAME line (frame parameters are not read)";
        return false;
    }
    frame.picture = picture_;
    frame.bits = bits_;
    frame.samples.resize(static_cast<size_t>(frameBytes_));
    return file_.ReadAt(at + 6, frame.samples.data(), frameBytes_, error);
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

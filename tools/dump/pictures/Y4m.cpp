/*
 * Parses the rate and range options, writes YUV4MPEG2 streams and reads them back by frame index.
 * The writer needs Begin() before Write(), since Begin() stores the stream and the picture that
 * each frame is converted by. The reader needs Open() before ReadPart(): Open() takes the size and
 * sample depth from the header line and works out where the frames start, and ReadPart() finds a
 * frame by arithmetic alone, which works because every frame must have the same plain marker line
 * and the same size.
 */
#include "dump/pictures/Y4m.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <sstream>

#include "cli/InputFile.h"
#include "cli/Numbers.h"
#include "cli/TerminalText.h"
#include "dump/pictures/PictureConvert.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

// Gives the rate as a reduced fraction, from either a fraction or a decimal number; `rate` is
// written only on success.
Tools::Status ParseFrameRate(const std::string& option, const std::string& text, FrameRate& rate) {
    constexpr uint64_t kMaxRate = 1000;
    const Tools::Status bad = Tools::Status::Usage(
        "bad value for " + option + ": '" + Tools::TerminalText(text) +
        "' (frames per second above 0, at most 1000: 25, 29.97 or 30000/1001)");
    const size_t slash = text.find('/');
    uint64_t numerator = 0;
    uint64_t denominator = 1;
    if (slash != std::string::npos) {
        // Both parts are at least 1 and fit 32 bits, so the denominator is never zero and the
        // product with kMaxRate cannot overflow 64 bits. 30000/1001 passes because 30000 is not
        // above 1001000.
        if (!Tools::ParseUnsigned(option, text.substr(0, slash), 1, UINT32_MAX, numerator).ok() ||
            !Tools::ParseUnsigned(option, text.substr(slash + 1), 1, UINT32_MAX, denominator)
                 .ok() ||
            numerator > kMaxRate * denominator) {
            return bad;
        }
    } else {
        double value = 0;
        if (!Tools::ParseReal(option, text, 0, kMaxRate, value).ok() || value <= 0) {
            return bad;
        }
        // Rounded to thousandths: 29.97 becomes 29970/1000, which the divisor 10 reduces to
        // 2997/100.
        numerator = static_cast<uint64_t>(value * 1000 + 0.5);
        denominator = 1000;
        // A positive value can still round to nothing, as 0.0004 does, and a rate of zero is
        // refused.
        if (numerator == 0) {
            return bad;
        }
    }
    const uint64_t divisor = std::gcd(numerator, denominator);
    rate.numerator = static_cast<uint32_t>(numerator / divisor);
    rate.denominator = static_cast<uint32_t>(denominator / divisor);
    return Tools::Status::Ok();
}

// Only the exact lower-case words match; on anything else `range` keeps its value.
Tools::Status ParseColorRange(const std::string& option, const std::string& text,
                              ColorRange& range) {
    if (text == "limited") {
        range = ColorRange::kLimited;
    } else if (text == "full") {
        range = ColorRange::kFull;
    } else {
        return Tools::Status::Usage("bad value for " + option + ": '" + Tools::TerminalText(text) +
                                    "' (limited or full)");
    }
    return Tools::Status::Ok();
}

// The stream is kept, not just used here, so `out` must stay open until the last Write().
Tools::Status Y4mWriter::Begin(FILE* out, const std::string& name, const Tools::Picture420& picture,
                               const FrameRate& rate, ColorRange range) {
    out_ = out;
    name_ = name;
    picture_ = picture;
    const bool tenBit = picture.layout() == Tools::Layout::kP010;
    // A range that is neither limited nor full adds no tag, so the header makes no claim about it.
    const char* rangeWord = range == ColorRange::kLimited ? " XCOLORRANGE=LIMITED"
                            : range == ColorRange::kFull  ? " XCOLORRANGE=FULL"
                                                          : "";
    if (std::fprintf(out, "YUV4MPEG2 W%u H%u F%u:%u Ip A1:1 %s%s\n", picture.width(),
                     picture.height(), rate.numerator, rate.denominator,
                     tenBit ? "C420p10 XYSCSS=420P10" : "C420mpeg2 XYSCSS=420MPEG2",
                     rangeWord) < 0) {
        return Tools::Status::Failure(Tools::TerminalText(name) + ": write failed");
    }
    return Tools::Status::Ok();
}

Tools::Status Y4mWriter::Write(const uint8_t* frame) {
    Piece pieces[2];
    const int count = ToPlanar(frame, picture_, planar_, pieces);
    bool ok = std::fputs("FRAME\n", out_) >= 0;
    // A short write ends the loop, so no later plane is written after a gap.
    for (int p = 0; p < count && ok; ++p) {
        ok = std::fwrite(pieces[p].data, 1, pieces[p].size, out_) == pieces[p].size;
    }
    return ok ? Tools::Status::Ok()
              : Tools::Status::Failure(Tools::TerminalText(name_) + ": write failed");
}

Tools::Status Y4mReader::Open(const std::string& path) {
    path_ = path;
    if (Tools::Status status = file_.Open(path); !status.ok()) {
        return status;
    }
    char head[512] = {};
    const uint64_t n = std::min<uint64_t>(sizeof(head), file_.FileBytes());
    if (Tools::Status status = file_.ReadAt(0, reinterpret_cast<uint8_t*>(head), n); !status.ok()) {
        return status;
    }
    // The header line must end within the bytes read, at most 512; an empty file has no newline
    // and is refused too. The ten characters compared hold no newline, so once they match, `end`
    // lies at or beyond head + 10 and the length taken below cannot be negative.
    const char* end = static_cast<const char*>(std::memchr(head, '\n', static_cast<size_t>(n)));
    if (end == nullptr || std::strncmp(head, "YUV4MPEG2 ", 10) != 0) {
        return Tools::Status::Failure(Tools::TerminalText(path) + ": not a YUV4MPEG2 file");
    }
    std::istringstream fields(std::string(head + 10, static_cast<size_t>(end - (head + 10))));
    // Stands when the header has no C field. Fields starting with other letters, such as the
    // XCOLORRANGE that Begin() writes, are passed over.
    std::string colour = "420jpeg";
    rate_.clear();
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
        } else if (field[0] == 'F') {
            rate_ = field.substr(1);
        }
    }
    if (colour == "420p10") {
        bits_ = 10;
    } else if (colour != "420jpeg" && colour != "420mpeg2" && colour != "420paldv" &&
               colour != "420") {
        return Tools::Status::Failure(Tools::TerminalText(path) + ": colour space " +
                                      Tools::TerminalText(colour) +
                                      " is not 4:2:0 of 8 or 10 bits");
    }
    // Planar samples of one or two bytes: the sizes of I420, or of P010,
    // whose planes hold as many bytes.
    if (width == 0 || height == 0) {
        return Tools::Status::Failure(Tools::TerminalText(path) +
                                      ": no picture size in the header");
    }
    // A size in range can still be too large for a 32-bit process: said so.
    Tools::Status size =
        Tools::Picture420::Make(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                bits_ > 8 ? Tools::Layout::kP010 : Tools::Layout::kI420, picture_);
    if (!size.ok()) {
        return Tools::Status::Failure(Tools::TerminalText(path) + ": " + size.message());
    }
    // Counts the newline too, so this is the offset of the first FRAME line. It cannot exceed the
    // file's size, as the newline was found inside the file, so the subtractions below do not
    // wrap.
    header_ = static_cast<uint64_t>(end - head) + 1;
    frameBytes_ = picture_.frameBytes();
    // With 18 bytes a frame, marker line included, 50 bytes after the header give 2 frames and 14
    // bytes left over.
    frames_ = (file_.FileBytes() - header_) / FrameBytesWithLine();
    leftover_ = (file_.FileBytes() - header_) % FrameBytesWithLine();
    return Tools::Status::Ok();
}

// `offset` and `length` count picture bytes, without the marker line. Neither they nor `index` are
// checked against the frame's size or the frame count here, so the caller must keep the part
// inside one frame.
Tools::Status Y4mReader::ReadPart(uint64_t index, uint64_t offset, uint8_t* out, uint64_t length) {
    const uint64_t at = header_ + index * FrameBytesWithLine();
    uint8_t marker[6];
    // The marker is checked only with the part at offset 0, which spares the later parts of a
    // frame a second read. A line with parameters is longer than six bytes and would shift the
    // samples and all later frames, so it is refused.
    if (offset == 0 && (!file_.ReadAt(at, marker, sizeof(marker)).ok() ||
                        std::memcmp(marker, "FRAME\n", 6) != 0)) {
        return Tools::Status::Failure(
            Tools::TerminalText(path_) + ": frame " + std::to_string(index) +
            " does not start with a plain FRAME line (frame parameters are not read)");
    }
    return file_.ReadAt(at + kFrameLineBytes + offset, out, length);
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

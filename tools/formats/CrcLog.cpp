#include "formats/CrcLog.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/InputFile.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

// The longest CRC line is "frame[4294967295]-Chroma: ffffffff"; a line
// longer than this is no CRC line and is only counted, never kept.
constexpr size_t kLongestLine = 64;

// "frame[N]-PLANE: xxxxxxxx", the whole line: N decimal, xxxxxxxx eight
// hexadecimal digits.
bool ParseLine(const char* line, size_t length, uint64_t& number, bool& luma, uint32_t& value) {
    static const char kStart[] = "frame[";
    if (length < sizeof(kStart) - 1 || std::memcmp(line, kStart, sizeof(kStart) - 1) != 0) {
        return false;
    }
    size_t at = sizeof(kStart) - 1;
    number = 0;
    const size_t digits = at;
    while (at < length && line[at] >= '0' && line[at] <= '9' && at - digits < 19) {
        number = number * 10 + static_cast<uint64_t>(line[at++] - '0');
    }
    if (at == digits || at >= length || line[at] != ']') {
        return false;
    }
    ++at;
    static const char kLuma[] = "-Luma: ";
    static const char kChroma[] = "-Chroma: ";
    if (length - at >= sizeof(kLuma) - 1 && std::memcmp(line + at, kLuma, sizeof(kLuma) - 1) == 0) {
        luma = true;
        at += sizeof(kLuma) - 1;
    } else if (length - at >= sizeof(kChroma) - 1 &&
               std::memcmp(line + at, kChroma, sizeof(kChroma) - 1) == 0) {
        luma = false;
        at += sizeof(kChroma) - 1;
    } else {
        return false;
    }
    if (length - at != 8) {
        return false;
    }
    value = 0;
    for (; at < length; ++at) {
        const char c = line[at];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) {
            return false;
        }
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    return true;
}

// Pairs each luma line with the chroma line of the same frame after it.
class LogParser {
public:
    LogParser(std::vector<LogFrame>& frames, uint64_t& ignored)
        : frames_(frames), ignored_(ignored) {}

    void Line(const char* text, size_t length) {
        uint64_t number = 0;
        bool luma = false;
        uint32_t value = 0;
        if (!ParseLine(text, length, number, luma, value)) {
            ++ignored_;
        } else if (luma) {
            ignored_ += pending_ ? 1 : 0;
            current_.number = number;
            current_.crc.luma = value;
            pending_ = true;
        } else if (pending_ && number == current_.number) {
            current_.crc.chroma = value;
            frames_.push_back(current_);
            pending_ = false;
        } else {
            ++ignored_;
        }
    }
    void End() { ignored_ += pending_ ? 1 : 0; }

private:
    std::vector<LogFrame>& frames_;
    uint64_t& ignored_;
    bool pending_ = false;  // a luma line waits for its chroma line
    LogFrame current_;
};

// Cuts the log into lines, keeping at most kLongestLine bytes of one: a
// longer line is no CRC line and is only counted.
class LineSplitter {
public:
    LineSplitter(std::vector<LogFrame>& frames, uint64_t& ignored)
        : parser_(frames, ignored), ignored_(ignored) {}

    void Feed(const uint8_t* data, size_t length) {
        for (size_t i = 0; i < length; ++i) {
            const char c = static_cast<char>(data[i]);
            if (c == '\n') {
                EndLine();
                continue;
            }
            inLine_ = true;
            if (length_ < sizeof(line_)) {
                line_[length_++] = c;
            } else {
                tooLong_ = true;
            }
        }
    }
    // A last line without its newline: a log cut while it was written.
    void End() {
        if (inLine_) {
            EndLine();
        }
        parser_.End();
    }

private:
    void EndLine() {
        if (tooLong_) {
            ++ignored_;
        } else {
            parser_.Line(line_, length_);
        }
        length_ = 0;
        tooLong_ = false;
        inLine_ = false;
    }

    LogParser parser_;
    uint64_t& ignored_;
    char line_[kLongestLine];
    size_t length_ = 0;     // bytes of the current line kept
    bool tooLong_ = false;  // the current line is past kLongestLine
    bool inLine_ = false;   // bytes read since the last newline
};

}  // namespace

CrcPositions PositionsOf(const std::vector<LogFrame>& log) {
    CrcPositions positions;
    positions.reserve(log.size());
    for (uint64_t j = 0; j < log.size(); ++j) {
        positions[CrcKey(log[j].crc)].push_back(j);
    }
    return positions;
}

Tools::Status ReadCrcLog(const std::string& path, std::vector<LogFrame>& frames, uint64_t& ignored,
                         Tools::FinalLink link) {
    int fd = -1;
    uint64_t bytes = 0;
    Tools::FileIdentity identity;
    if (Tools::Status status = Tools::OpenRegularFile(path, fd, bytes, identity, link);
        !status.ok()) {
        return status;
    }
    ignored = 0;
    LineSplitter lines(frames, ignored);
    const Tools::Status read = Tools::ReadToEnd(
        fd, path,
        [](void* context, const uint8_t* data, size_t length) {
            static_cast<LineSplitter*>(context)->Feed(data, length);
        },
        &lines);
    close(fd);
    if (!read.ok()) {
        return read;
    }
    lines.End();
    return Tools::Status::Ok();
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

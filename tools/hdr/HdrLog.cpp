/*
 * Splits the log into lines of decimal bytes, in constant memory however long a line is. Next
 * takes its characters from Get, which counts them against a limit, and Rewind sets that limit to
 * what was read so far, so a second pass ends where the first did. Open must have succeeded before
 * Next or Rewind, since both use the stream unchecked.
 */
#include "hdr/HdrLog.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/InputFile.h"
#include "cli/TerminalText.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {

namespace {

// What a message shows of a word that is not a byte: enough to find it.
std::string ShownWord(const std::string& word, bool longer) {
    return "'" + TerminalText(word) + (longer ? "...'" : "'");
}

}  // namespace

HdrLogReader::~HdrLogReader() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

Status HdrLogReader::Open(const std::string& path, FinalLink link) {
    path_ = path;
    if (Status status = OpenRegularStream(path, file_, link); !status.ok()) {
        return status;
    }
    limit_ = UINT64_MAX;
    return Status::Ok();
}

int HdrLogReader::Get() {
    // The limit looks like the end of the file to Next, but leaves the stream's error flag clear,
    // so it is no read error.
    if (offset_ >= limit_) {
        return EOF;
    }
    const int c = getc_unlocked(file_);  // one reader: no lock a byte
    if (c != EOF) {
        ++offset_;
    }
    return c;
}

bool HdrLogReader::Next(HdrLogLine& line) {
    line.bytes.clear();
    line.count = 0;
    line.ended = false;
    line.text = Status::Ok();
    line.badByte = 0;
    // Read before the line is counted, so a final newline does not yield one more, empty line.
    int c = Get();
    if (c == EOF) {
        if (std::ferror(file_) != 0) {
            status_ =
                Status::Failure(TerminalText(path_) + ": read failed: " + std::strerror(errno));
        }
        return false;
    }
    line.number = ++lineNumber_;
    // Words are split at spaces; each must be a decimal number of at most
    // three digits below 256, as the library writes them.
    constexpr size_t kShownChars = 24;
    std::string word;
    bool longWord = false;
    // Empty words are skipped, so the space after the last byte adds nothing: "181 0 60 " counts 3
    // bytes.
    auto endWord = [&]() {
        if (word.empty() && !longWord) {
            return;
        }
        // After the first bad word the rest are only counted, which keeps badByte and the message
        // on the first.
        if (line.text.ok()) {
            bool digits = !longWord && word.size() <= 3;
            unsigned value = 0;
            for (char d : word) {
                // A character that is no digit may wrap value, but digits is then false and value
                // goes unused. "256" passes the digit test and fails the range; "0181" fails on
                // its length.
                digits = digits && d >= '0' && d <= '9';
                value = value * 10 + static_cast<unsigned>(d - '0');
            }
            if (digits && value <= 255) {
                if (line.bytes.size() < kHdrLogKeptBytes) {
                    line.bytes.push_back(static_cast<uint8_t>(value));
                }
            } else {
                line.badByte = line.count;
                line.text =
                    Status::Failure("byte " + std::to_string(line.count) + " is " +
                                    ShownWord(word, longWord) + ", not a number from 0 to 255");
            }
        }
        ++line.count;
        word.clear();
        longWord = false;
    };
    for (; c != EOF; c = Get()) {
        if (c == '\n') {
            line.ended = true;
            break;
        }
        if (c == ' ') {
            endWord();
        } else if (word.size() < kShownChars) {
            word += static_cast<char>(c);
        } else {
            longWord = true;
        }
    }
    endWord();
    // An error inside a line drops the line, so it is not mistaken for a cut write.
    if (c == EOF && std::ferror(file_) != 0) {
        status_ = Status::Failure(TerminalText(path_) + ": read failed: " + std::strerror(errno));
        return false;
    }
    return true;
}

Status HdrLogReader::Rewind() {
    if (fseeko(file_, 0, SEEK_SET) != 0) {
        return Status::Failure(TerminalText(path_) + ": " + std::strerror(errno));
    }
    // Must come before offset_ is cleared, as it holds the length of the pass just made.
    limit_ = offset_;
    offset_ = 0;
    lineNumber_ = 0;
    return Status::Ok();
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

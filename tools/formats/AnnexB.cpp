#include "formats/AnnexB.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/InputFile.h"
#include "cli/TerminalText.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {

const char* CodecName(StreamCodec codec) {
    switch (codec) {
        case StreamCodec::kH264:
            return "H.264";
        case StreamCodec::kH265:
            return "H.265";
        case StreamCodec::kUnknown:
            break;
    }
    return nullptr;
}

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;

// Marks (0x80) of the bytes of a word loaded from memory that begin a start
// code, 0x00 0x00 0x01 in the stream, among its first six (the last two have
// no room for one). Each byte of `y` is zero exactly where the byte, the next
// one and the one after that are 0, 0 and 1: one test of zero bytes for the
// three conditions.
inline uint64_t StartCodes(uint64_t word) {
    constexpr uint64_t kHighs = 0x8080808080808080ull;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    const uint64_t y = word | (word << 8) | ((word << 16) ^ kOnes);
    // Exact marks: a borrow would mark bytes before a zero one.
    constexpr uint64_t kLows = 0x7f7f7f7f7f7f7f7full;
    return ~(((y & kLows) + kLows) | y | kLows);
#else
    const uint64_t y = word | (word >> 8) | ((word >> 16) ^ kOnes);
    // A borrow may mark bytes after the first zero one, never before it.
    return (y - kOnes) & ~y & kHighs;
#endif
}

// The place in the word of its first marked byte, counted in the stream.
inline size_t FirstMarked(uint64_t marks) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return static_cast<size_t>(__builtin_clzll(marks)) / 8;
#else
    return static_cast<size_t>(__builtin_ctzll(marks)) / 8;
#endif
}

// Where the scan must look at bytes one by one from `i` on: the first
// start code (0x00 0x00 0x01), or zeros at the end that the next piece may
// make one of; `length` when there is none. A word at a time, each word
// eight bytes from a place six after the last one's, so that the three
// bytes of a start code lie in one word wherever it begins; one branch a
// word, taken only at a start code. Inside a NAL unit the encoder puts an
// emulation prevention byte after any two zeros, so zeros alone never stop
// the scan.
size_t NextStartCode(const uint8_t* data, size_t i, size_t length) {
    const auto found = [&](size_t at) {
        uint64_t word;
        std::memcpy(&word, data + at, sizeof(word));
        return StartCodes(word);
    };
    // Four words a step, one branch for all: the words are independent, so
    // the core works on them at once.
    for (; i + 26 <= length; i += 24) {
        if ((found(i) | found(i + 6) | found(i + 12) | found(i + 18)) != 0) {
            break;  // found again below, word by word
        }
    }
    for (; i + 8 <= length; i += 6) {
        if (const uint64_t marks = found(i); marks != 0) {
            return i + FirstMarked(marks);
        }
    }
    for (; i < length; ++i) {
        if (data[i] == 0 &&
            (i + 1 == length || (data[i + 1] == 0 && (i + 2 == length || data[i + 2] == 1)))) {
            return i;
        }
    }
    return length;
}

}  // namespace

void AnnexBScanner::Feed(const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        // Between start codes, and past the zeros that could begin one,
        // nothing but the next start code changes what is counted: the
        // bytes before it are skipped a word at a time.
        if (collected_ >= 3 && zeros_ == 0) {
            i = NextStartCode(data, i, length);
            if (i == length) {
                break;
            }
        }
        const uint8_t byte = data[i];
        if (collected_ < 3) {
            header_[collected_++] = byte;
            if (collected_ == 3) {
                Header();
            }
        }
        if (byte == 1 && zeros_ >= 2) {
            collected_ = 0;  // a start code: the NAL unit's header follows
        }
        zeros_ = byte == 0 ? zeros_ + 1 : 0;
    }
}

void AnnexBScanner::Finish() {
    if (collected_ > 0 && collected_ < 3) {
        // The bytes that are not there read as zeros, which begin no picture.
        while (collected_ < 3) {
            header_[collected_++] = 0;
        }
        Header();
    }
}

void AnnexBScanner::Header() {
    ++nalUnits_;
    // H.264: forbidden bit, nal_ref_idc (2 bits), nal_unit_type (5 bits);
    // a slice header begins with first_mb_in_slice, ue(v): 0 is the bit '1'.
    const uint8_t h264Type = header_[0] & 0x1f;
    if ((header_[0] & 0x80) == 0) {
        // A sequence parameter set: its header byte is odd, which in H.265
        // is a layer above the base one, never found in these streams.
        const bool referenced = (header_[0] >> 5) != 0;
        if (h264Type == 7 && referenced) {
            ++h264ParameterSets_;
        }
        // Parameter sets belong to the access unit whose picture follows.
        const bool picture = (h264Type == 1 || h264Type == 5) && (header_[1] & 0x80) != 0;
        const int kind = h264Type == 7 && referenced   ? 0
                         : h264Type == 8 && referenced ? 1
                         : h264Type == 5 && picture    ? 2
                                                       : -1;
        if (kind >= 0 && h264First_[kind] == kUnseen) {
            h264First_[kind] = h264Pictures_;
        }
        if (picture) {
            ++h264Pictures_;
        }
    }
    // H.265: forbidden bit, nal_unit_type (6 bits), nuh_layer_id (6 bits),
    // nuh_temporal_id_plus1 (3 bits, never 0); a slice segment header begins
    // with first_slice_segment_in_pic_flag.
    const uint8_t h265Type = (header_[0] >> 1) & 0x3f;
    const bool baseLayer = (header_[0] & 0x81) == 0 && (header_[1] & 0xf8) == 0;
    if (baseLayer && (header_[1] & 0x07) != 0) {
        // A video or sequence parameter set (temporal id 0): in H.264 these
        // header bytes are types 0 and 2, which no encoder writes.
        if ((h265Type == 32 || h265Type == 33) && header_[1] == 0x01) {
            ++h265ParameterSets_;
        }
        const bool vcl = h265Type <= 9 || (h265Type >= 16 && h265Type <= 21);
        const bool picture = vcl && (header_[2] & 0x80) != 0;
        const int kind = h265Type >= 32 && h265Type <= 34 && header_[1] == 0x01 ? h265Type - 32
                         : picture && h265Type >= 16                            ? 3
                                                                                : -1;
        if (kind >= 0 && h265First_[kind] == kUnseen) {
            h265First_[kind] = h265Pictures_;
        }
        if (picture) {
            ++h265Pictures_;
        }
    }
}

namespace {

// The access unit by which every one of `kinds` has come.
uint64_t AllSeen(const uint64_t* first, size_t kinds) {
    uint64_t at = 0;
    for (size_t i = 0; i < kinds; ++i) {
        at = first[i] > at ? first[i] : at;
    }
    return at;
}

}  // namespace

StreamSummary AnnexBScanner::Summary() const {
    StreamSummary summary;
    summary.nalUnits = nalUnits_;
    if (h264ParameterSets_ != 0 && h265ParameterSets_ == 0) {
        summary.codec = StreamCodec::kH264;
        summary.accessUnits = h264Pictures_;
        summary.parameterSetsAt = AllSeen(h264First_, 2);
        summary.keyFrameAt = h264First_[2];
    } else if (h265ParameterSets_ != 0 && h264ParameterSets_ == 0) {
        summary.codec = StreamCodec::kH265;
        summary.accessUnits = h265Pictures_;
        summary.parameterSetsAt = AllSeen(h265First_, 3);
        summary.keyFrameAt = h265First_[3];
    }
    return summary;
}

bool AnnexBScanner::StartKnown() const {
    const StreamSummary summary = Summary();
    return summary.codec != StreamCodec::kUnknown &&
           summary.parameterSetsAt != StreamSummary::kNotSeen &&
           summary.keyFrameAt != StreamSummary::kNotSeen;
}

Status ScanAnnexBFile(const std::string& path, StreamSummary& summary, uint64_t limit, bool* whole,
                      FinalLink link, bool untilStart) {
    int fd = -1;
    uint64_t bytes = 0;
    FileIdentity identity;
    if (Status status = OpenRegularFile(path, fd, bytes, identity, link); !status.ok()) {
        return status;
    }
    AnnexBScanner scanner;
    uint8_t buffer[64 * 1024];
    uint64_t taken = 0;
    const uint64_t searched = limit > kStartSearchBytes ? limit : kStartSearchBytes;
    for (uint64_t left = limit;
         left != 0 || (untilStart && taken < searched && !scanner.StartKnown());) {
        const size_t want =
            left == 0 || left >= sizeof(buffer) ? sizeof(buffer) : static_cast<size_t>(left);
        const ssize_t n = read(fd, buffer, want);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int error = errno;
            close(fd);
            return Status::Failure(TerminalText(path) + ": " + std::strerror(error));
        }
        if (n == 0) {
            break;
        }
        scanner.Feed(buffer, static_cast<size_t>(n));
        taken += static_cast<uint64_t>(n);
        left -= left < static_cast<uint64_t>(n) ? left : static_cast<uint64_t>(n);
    }
    close(fd);
    scanner.Finish();
    summary = scanner.Summary();
    if (whole != nullptr) {
        *whole = bytes <= taken;
    }
    return Status::Ok();
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

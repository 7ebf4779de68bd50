#include "formats/AnnexB.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/InputFile.h"
#include "cli/TerminalText.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {

using Tools::TerminalText;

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

void AnnexBScanner::Feed(const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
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
    // H.264: forbidden bit, nal_ref_idc (2 bits), nal_unit_type (5 bits);
    // a slice header begins with first_mb_in_slice, ue(v): 0 is the bit '1'.
    const uint8_t h264Type = header_[0] & 0x1f;
    if ((header_[0] & 0x80) == 0) {
        // A sequence parameter set: its header byte is odd, which in H.265
        // is a layer above the base one, never found in these streams.
        if (h264Type == 7 && (header_[0] >> 5) != 0) {
            ++h264ParameterSets_;
        }
        if ((h264Type == 1 || h264Type == 5) && (header_[1] & 0x80) != 0) {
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
        if (vcl && (header_[2] & 0x80) != 0) {
            ++h265Pictures_;
        }
    }
}

StreamSummary AnnexBScanner::Summary() const {
    StreamSummary summary;
    if (h264ParameterSets_ != 0 && h265ParameterSets_ == 0) {
        summary.codec = StreamCodec::kH264;
        summary.accessUnits = h264Pictures_;
    } else if (h265ParameterSets_ != 0 && h264ParameterSets_ == 0) {
        summary.codec = StreamCodec::kH265;
        summary.accessUnits = h265Pictures_;
    }
    return summary;
}

Status ScanAnnexBFile(const std::string& path, StreamSummary& summary, uint64_t limit, bool* whole,
                      FinalLink link) {
    int fd = -1;
    uint64_t bytes = 0;
    FileIdentity identity;
    if (Status status = OpenRegularFile(path, fd, bytes, identity, link); !status.ok()) {
        return status;
    }
    AnnexBScanner scanner;
    uint8_t buffer[64 * 1024];
    for (uint64_t left = limit; left != 0;) {
        const size_t want = left < sizeof(buffer) ? static_cast<size_t>(left) : sizeof(buffer);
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
        left -= static_cast<uint64_t>(n);
    }
    close(fd);
    scanner.Finish();
    summary = scanner.Summary();
    if (whole != nullptr) {
        *whole = bytes <= limit;
    }
    return Status::Ok();
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

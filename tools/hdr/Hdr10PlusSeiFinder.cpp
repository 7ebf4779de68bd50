#include "hdr/Hdr10PlusSeiFinder.h"

#include "formats/BitReader.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {
namespace {

constexpr uint8_t kT35CountryUsa = 0xB5;
constexpr size_t kPayloadUserDataRegistered = 4;

// The NAL units of an Annex B packet, start codes taken off.
std::vector<std::pair<const uint8_t*, size_t>> NalUnits(const uint8_t* data, size_t size) {
    std::vector<std::pair<const uint8_t*, size_t>> units;
    size_t i = 0;
    size_t start = SIZE_MAX;
    while (i + 2 < size) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (start != SIZE_MAX) {
                size_t end = i;
                while (end > start && data[end - 1] == 0) {
                    --end;  // the zero of a four-byte start code
                }
                units.emplace_back(data + start, end - start);
            }
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    if (start != SIZE_MAX && start < size) {
        units.emplace_back(data + start, size - start);
    }
    return units;
}

// Where the SEI messages of `rbsp` end: at the byte of the stop bit, the
// last nonzero byte when it is 0x80 (zero bytes may follow it). A payload
// type or size byte of 0x80 before it is a message like any other. Without
// trailing bits (a cut unit) the messages run to the end.
size_t MessagesEnd(const std::vector<uint8_t>& rbsp) {
    size_t last = rbsp.size();
    while (last > 0 && rbsp[last - 1] == 0) {
        --last;
    }
    return last > 0 && rbsp[last - 1] == 0x80 ? last - 1 : rbsp.size();
}

bool IsHdr10Plus(const uint8_t* p, size_t n) {
    return n >= 6 && p[0] == kT35CountryUsa && p[1] == 0x00 && p[2] == 0x3C && p[3] == 0x00 &&
           p[4] == 0x01 && p[5] == 4;
}

}  // namespace

std::vector<std::vector<uint8_t>> FindHdr10Plus(const uint8_t* packet, size_t size,
                                                NalSyntax syntax) {
    std::vector<std::vector<uint8_t>> found;
    const size_t header = syntax == NalSyntax::kH264 ? 1 : 2;
    for (const auto& unit : NalUnits(packet, size)) {
        if (unit.second <= header) {
            continue;
        }
        const uint8_t first = unit.first[0];
        const bool sei = syntax == NalSyntax::kH264 ? (first & 0x1f) == 6
                                                    : ((first >> 1) & 0x3f) == 39;  // prefix SEI
        if (!sei) {
            continue;
        }
        std::vector<uint8_t> rbsp = Tools::Rbsp(unit.first + header, unit.second - header);
        const size_t end = MessagesEnd(rbsp);
        size_t i = 0;
        while (i < end) {
            size_t type = 0;
            while (i < end && rbsp[i] == 0xFF) {
                type += 255;
                ++i;
            }
            if (i >= end) {
                break;
            }
            type += rbsp[i++];
            size_t length = 0;
            while (i < end && rbsp[i] == 0xFF) {
                length += 255;
                ++i;
            }
            if (i >= end) {
                break;
            }
            length += rbsp[i++];
            if (length > end - i) {
                break;  // cut: nothing more to read in this NAL unit
            }
            if (type == kPayloadUserDataRegistered && IsHdr10Plus(rbsp.data() + i, length)) {
                found.emplace_back(rbsp.begin() + static_cast<std::ptrdiff_t>(i),
                                   rbsp.begin() + static_cast<std::ptrdiff_t>(i + length));
            }
            i += length;
        }
    }
    return found;
}

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

/*
 * Turns the text of --inject into a list of faults, applies them to one channel's access units and
 * pictures, and reports what was done. ReadFaults fills the list that a FaultLog then holds
 * unchanged. An injector looks up each unit in Packet and each picture in Picture by its index,
 * and hands back either the caller's own buffer or an altered copy. It records each hit in the log
 * under the fault's position in the list. Print joins list and records by that position, so it
 * belongs after the channels have finished.
 */
#include "sim/FaultInjection.h"

#include <algorithm>
#include <cstring>

#include "cli/Numbers.h"
#include "formats/NalUnits.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {
namespace {

using Tools::Status;

struct KindName {
    FaultKind kind;
    const char* name;
    const char* done;  // what the summary says was done
};
// One table serves parsing, FaultName and the summary, so every FaultKind needs a row: Print falls
// back to the first row for a kind it does not find, and FaultName to "?".
constexpr KindName kKinds[] = {
    {FaultKind::kDropUnit, "drop-unit", "dropped before the decoder"},
    {FaultKind::kRepeatUnit, "repeat-unit", "sent to the decoder twice"},
    {FaultKind::kAlterUnit, "alter-unit", "altered before the decoder"},
    {FaultKind::kAlterDecoded, "alter-decoded", "altered before its dump and its CRC (decoder)"},
    {FaultKind::kAlterAfterCrc, "alter-after-crc", "altered after its CRC (after the decoder)"},
};

// Tells the faults counted in access units from those counted in pictures; the summary words its
// lines by it.
bool UnitKind(FaultKind kind) {
    return kind == FaultKind::kDropUnit || kind == FaultKind::kRepeatUnit ||
           kind == FaultKind::kAlterUnit;
}

Status BadFault(const std::string& item, const std::string& why) {
    return Status::Usage("bad value for --inject: '" + item + "' (" + why +
                         "; KIND:N or KIND:N@CHANNEL, KIND one of drop-unit, repeat-unit, "
                         "alter-unit, alter-decoded, alter-after-crc)");
}

// Splits at the first colon, then at the first '@' behind it. "drop-unit:12@3" gives the kind
// drop-unit, channel 3 and frame 12; without "@3" the fault keeps its default of any channel.
Status ReadFault(const std::string& item, Fault& fault) {
    const size_t colon = item.find(':');
    if (colon == std::string::npos) {
        return BadFault(item, "no frame number");
    }
    const std::string kind = item.substr(0, colon);
    const KindName* found = nullptr;
    for (const KindName& known : kKinds) {
        found = kind == known.name ? &known : found;
    }
    if (found == nullptr) {
        return BadFault(item, "no such kind");
    }
    fault.kind = found->kind;
    std::string frame = item.substr(colon + 1);
    const size_t at = frame.find('@');
    if (at != std::string::npos) {
        int64_t channel = 0;
        if (!Tools::ParseSigned("--inject", frame.substr(at + 1), INT32_MIN, INT32_MAX, channel)
                 .ok()) {
            return BadFault(item, "the channel is no number");
        }
        fault.anyChannel = false;
        fault.channel = static_cast<int32_t>(channel);
        // Cut only after the channel was read from the tail, so that the frame parser sees digits
        // alone: "12@3" becomes "12".
        frame.resize(at);
    }
    if (!Tools::ParseUnsigned("--inject", frame, 0, INT64_MAX, fault.frame).ok()) {
        return BadFault(item, "the frame is no number");
    }
    return Status::Ok();
}

// The NAL unit types of an Annex B unit, "7,8,5".
std::string NalTypes(const uint8_t* data, size_t size, bool h265) {
    std::string types;
    Tools::NalSplitter splitter;
    auto add = [&](const uint8_t* nal, size_t) {
        // H.265 keeps the type in the six bits above the lowest one, H.264 in the low five: 0x40
        // read as H.265 is 32, 0x67 read as H.264 is 7.
        const unsigned type = h265 ? (nal[0] >> 1) & 0x3f : nal[0] & 0x1f;
        types += (types.empty() ? "" : ",") + std::to_string(type);
    };
    splitter.Feed(data, size, add);
    // Takes the same callback as Feed, so that a unit reported only at the end of the data joins
    // the list too.
    splitter.Finish(add);
    return types;
}

}  // namespace

const char* FaultName(FaultKind kind) {
    for (const KindName& known : kKinds) {
        if (known.kind == kind) {
            return known.name;
        }
    }
    return "?";
}

// Stops at the first bad item; the faults read before it stay in `faults`, so a caller should look
// at the status first.
Status ReadFaults(const std::string& text, std::vector<Fault>& faults) {
    size_t start = 0;
    // The bound includes the size itself, so an empty text or a trailing comma yields an empty
    // item, which ReadFault refuses for its missing colon, rather than passing unnoticed.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        Fault fault;
        if (Status status = ReadFault(item, fault); !status.ok()) {
            return status;
        }
        faults.push_back(fault);
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return Status::Ok();
}

void FaultLog::Happened(size_t index, int32_t channel, const std::string& detail) {
    // Channels share one log, and push_back may move the records, so adding and printing take the
    // same lock.
    std::lock_guard<std::mutex> lock(mutex_);
    done_.push_back({index, channel, detail});
}

void FaultLog::Print(FILE* out) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < faults_.size(); ++i) {
        const Fault& fault = faults_[i];
        const KindName* kind = &kKinds[0];
        for (const KindName& known : kKinds) {
            kind = known.kind == fault.kind ? &known : kind;
        }
        // As --inject spelled it, so that a script finds its own.
        const std::string asked = std::string(kind->name) + ":" + std::to_string(fault.frame) +
                                  (fault.anyChannel ? "" : "@" + std::to_string(fault.channel));
        const std::string what = std::string(UnitKind(fault.kind) ? "access unit " : "picture ") +
                                 std::to_string(fault.frame);
        // A fault for any channel can have several records; each gets its own line, in the order
        // the channels reported them.
        bool any = false;
        for (const Done& done : done_) {
            if (done.fault == i) {
                std::fprintf(out, "injected %s: channel %d, %s %s%s%s\n", asked.c_str(),
                             done.channel, what.c_str(), kind->done,
                             done.detail.empty() ? "" : ", ", done.detail.c_str());
                any = true;
            }
        }
        if (!any) {
            const std::string who = fault.anyChannel
                                        ? "no channel"
                                        : "channel " + std::to_string(fault.channel) + " never";
            std::fprintf(out, "injected %s: not done: %s reached %s\n", asked.c_str(), who.c_str(),
                         what.c_str());
        }
    }
}

size_t FaultInjector::Find(FaultKind kind, uint64_t frame) const {
    if (log_ == nullptr) {
        return SIZE_MAX;
    }
    // Read without the lock: the list is const for the log's whole life, and only the records
    // change.
    const std::vector<Fault>& faults = log_->Faults();
    for (size_t i = 0; i < faults.size(); ++i) {
        const Fault& fault = faults[i];
        if (fault.kind == kind && fault.frame == frame &&
            (fault.anyChannel || fault.channel == channel_)) {
            return i;
        }
    }
    return SIZE_MAX;
}

FaultInjector::Unit FaultInjector::Packet(uint64_t unit, const uint8_t* packet, size_t size) {
    Unit out{1, packet, size};
    if (log_ == nullptr) {
        return out;
    }
    // Described before any change, so the summary names the unit as it arrived.
    const std::string types =
        "NAL units " + NalTypes(packet, size, h265_) + ", " + std::to_string(size) + " bytes";
    // At most one fault is applied to a unit: drop goes before repeat, and repeat before alter.
    if (size_t fault = Find(FaultKind::kDropUnit, unit); fault != SIZE_MAX) {
        out.copies = 0;
        log_->Happened(fault, channel_, types);
    } else if (fault = Find(FaultKind::kRepeatUnit, unit); fault != SIZE_MAX) {
        out.copies = 2;
        log_->Happened(fault, channel_, types);
    } else if (fault = Find(FaultKind::kAlterUnit, unit); fault != SIZE_MAX) {
        unit_.assign(packet, packet + size);
        // Bytes are changed in place and the length stays, so `out.size` still holds for the copy.
        const size_t changed = AlterUnit(unit_);
        out.data = unit_.data();
        log_->Happened(fault, channel_, types + ", " + std::to_string(changed) + " changed");
    }
    return out;
}

void FaultInjector::Picture(uint64_t index, const PictureView& decoded, PictureView& dumped,
                            PictureView& crcOf) {
    dumped = decoded;
    crcOf = decoded;
    if (log_ == nullptr) {
        return;
    }
    const size_t inDecoder = Find(FaultKind::kAlterDecoded, index);
    const size_t afterCrc = Find(FaultKind::kAlterAfterCrc, index);
    // Both kinds make the same change to the picture and differ only in which picture the CRC is
    // taken from; the decoder's fault wins where both match.
    const size_t fault = inDecoder != SIZE_MAX ? inDecoder : afterCrc;
    if (fault == SIZE_MAX) {
        return;
    }
    const Tools::Picture420& geometry = decoded.geometry;
    // The decoder's buffer is left untouched: the change goes into a copy, which assumes packed
    // rows of frameBytes() in all.
    picture_.assign(decoded.data, decoded.data + geometry.frameBytes());
    const AlteredArea area = AreaOf(geometry);
    AlterPicture(picture_.data(), geometry, area);
    dumped.data = picture_.data();
    if (inDecoder != SIZE_MAX) {
        // The CRC now agrees with the altered dump, as when the decoder itself went wrong.
        // Otherwise `crcOf` stays the original, and the logged CRC disagrees with the dump.
        crcOf = dumped;
    }
    log_->Happened(fault, channel_,
                   std::to_string(area.width) + "x" + std::to_string(area.height) + " at " +
                       std::to_string(area.x) + "," + std::to_string(area.y));
}

AlteredArea AreaOf(const Tools::Picture420& picture) {
    AlteredArea area;
    // Even, so that the chroma covering it is whole.
    area.x = picture.width() / 4 & ~1u;
    area.y = picture.height() / 4 & ~1u;
    // Clips to the right edge: a picture 50 wide has x = 12 and 38 columns left, so the area is 38
    // wide, not 48.
    area.width = std::min<uint32_t>(48, picture.width() - area.x);
    area.height = std::min<uint32_t>(48, picture.height() - area.y);
    return area;
}

void AlterPicture(uint8_t* frame, const Tools::Picture420& picture, const AlteredArea& area) {
    const uint32_t bytes = picture.bytesPerSample();
    // A quarter of the range, at the top of a P010 word where its ten bits are.
    auto move = [bytes](uint8_t* sample) {
        // Additions wrap instead of saturating, so every sample really changes: 200 + 64 gives 8.
        if (bytes == 1) {
            *sample = static_cast<uint8_t>(*sample + 64);
        } else {
            // Put together byte by byte, low byte first, so neither the host's byte order nor the
            // buffer's alignment matters. Adding 0x4000 moves the ten-bit value by 256 of 1024 and
            // leaves the six low bits alone.
            uint16_t word = static_cast<uint16_t>(sample[0] | sample[1] << 8);
            word = static_cast<uint16_t>(word + 0x4000);
            sample[0] = static_cast<uint8_t>(word);
            sample[1] = static_cast<uint8_t>(word >> 8);
        }
    };
    for (uint32_t y = area.y; y < area.y + area.height; ++y) {
        for (uint32_t x = area.x; x < area.x + area.width; ++x) {
            // Widened to 64 bits before multiplying, so that the offset cannot overflow 32 bits.
            move(frame + (uint64_t{y} * picture.width() + x) * bytes);
        }
    }
    uint8_t* chroma = frame + picture.lumaBytes();
    // Chroma has half the rows and columns; the end rounds up so that an odd last luma line is
    // covered. In a picture 51 high, luma rows 12 to 50 give chroma rows 6 to 25.
    for (uint32_t y = area.y / 2; y < (area.y + area.height + 1) / 2; ++y) {
        for (uint32_t x = area.x / 2; x < (area.x + area.width + 1) / 2; ++x) {
            uint8_t* pair = chroma + (uint64_t{y} * picture.chromaWidth() + x) * 2 * bytes;
            move(pair);
            move(pair + bytes);
        }
    }
}

size_t AlterUnit(std::vector<uint8_t>& unit) {
    // The last NAL unit begins after the last start code.
    size_t last = 0;
    // Matches the three bytes 00 00 01, which also end the four-byte start code. With no start
    // code `last` stays 0 and the whole buffer counts as one NAL unit.
    for (size_t i = 2; i < unit.size(); ++i) {
        if (unit[i] == 1 && unit[i - 1] == 0 && unit[i - 2] == 0) {
            last = i + 1;
        }
    }
    // Past its header and the first bytes of a slice header, so that the
    // picture stays a picture of the stream and its content is wrong.
    const size_t begin = last + std::min<size_t>(8, (unit.size() - last) / 2);
    // For a four-byte start code and a NAL unit of 100 bytes, `last` is 4, `begin` 12 and `middle`
    // 58. When nothing follows the start code, all three equal the size and no byte changes.
    const size_t middle = begin + (unit.size() - begin) / 2;
    size_t changed = 0;
    for (size_t i = middle; i < unit.size() && changed < 16; ++i) {
        const uint8_t flipped = static_cast<uint8_t>(unit[i] ^ 0x5a);
        // Tests the value before and after: 0x41 becomes 0x1b and counts, while 0x5a would become
        // 0 and is passed over, as is 0x02. Skipped bytes do not use up the 16.
        if (unit[i] > 3 && flipped > 3) {
            unit[i] = flipped;
            ++changed;
        }
    }
    return changed;
}

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

// Faults of known truth: a channel made to go wrong at chosen frames, in
// one of the places a device's picture goes wrong, so that a tool which
// says where a fault entered can be held to the truth. Before the decoder
// an access unit is dropped, repeated or altered (the decoder-input dump
// holds what the decoder got); in the decoder a picture is altered before
// its dump and its CRC; after the decoder a picture is altered once its
// CRC is taken. Each injection is told to the run's summary.
#ifndef KALVOR_TOOLS_SIM_FAULT_INJECTION_H
#define KALVOR_TOOLS_SIM_FAULT_INJECTION_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/Status.h"
#include "sim/PictureView.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {

enum class FaultKind {
    kDropUnit,       // access unit not sent to the decoder (nor dumped)
    kRepeatUnit,     // access unit sent, and dumped, twice
    kAlterUnit,      // bytes of the access unit's last NAL unit changed
    kAlterDecoded,   // picture changed before its dump and its CRC: the decoder's fault
    kAlterAfterCrc,  // picture changed after its CRC, before its dump
};

struct Fault {
    FaultKind kind = FaultKind::kDropUnit;
    uint64_t frame = 0;      // access unit (unit kinds) or picture, counted from 0
    bool anyChannel = true;  // else only `channel`
    int32_t channel = 0;
};

// The faults --inject asks for, in the order given: KIND:N or KIND:N@C,
// separated by commas. Bad usage naming what is wrong.
Tools::Status ReadFaults(const std::string& text, std::vector<Fault>& faults);

// "drop-unit", ... as --inject spells them.
const char* FaultName(FaultKind kind);

// What was injected, told by every channel as it happens, printed at the end.
class FaultLog {
public:
    explicit FaultLog(std::vector<Fault> faults) : faults_(std::move(faults)) {}
    const std::vector<Fault>& Faults() const { return faults_; }
    bool Empty() const { return faults_.empty(); }
    // Fault `index` of Faults() happened on `channel`; `detail` says what
    // changed (the NAL unit types, the bytes, the area of the picture).
    void Happened(size_t index, int32_t channel, const std::string& detail);
    // One line per injection asked for: what was done, where, or that the
    // run ended before it.
    void Print(FILE* out) const;

private:
    struct Done {
        size_t fault = 0;
        int32_t channel = 0;
        std::string detail;
    };
    const std::vector<Fault> faults_;
    mutable std::mutex mutex_;
    std::vector<Done> done_;
};

// A channel's share of the faults: what to do with its access units and
// pictures. With no fault for the channel it costs a comparison a frame.
class FaultInjector {
public:
    FaultInjector(FaultLog* log, int32_t channel, bool h265)
        : log_(log), channel_(channel), h265_(h265) {}

    // What goes to the decoder, and to the dump, in place of access unit
    // `unit` (counted from 0): `copies` times (0, 1 or 2) the bytes at
    // `data`, the packet itself or an altered copy that lives until the
    // next call.
    struct Unit {
        int copies = 1;
        const uint8_t* data = nullptr;
        size_t size = 0;
    };
    Unit Packet(uint64_t unit, const uint8_t* packet, size_t size);
    // For picture `index` (counted from 0): the picture the dump and the
    // encoder get, and the one whose CRC goes to the log; either may be
    // `decoded` as it was, an altered copy lives until the next call.
    void Picture(uint64_t index, const PictureView& decoded, PictureView& dumped,
                 PictureView& crcOf);

private:
    // The fault of `kind` on `frame` for this channel, or SIZE_MAX.
    size_t Find(FaultKind kind, uint64_t frame) const;

    FaultLog* log_;  // null: no --inject
    int32_t channel_;
    bool h265_;  // how the NAL unit types of a unit are read for the summary
    std::vector<uint8_t> unit_;
    std::vector<uint8_t> picture_;
};

// The area a picture fault changes, in luma samples: a square of 48 (three
// blocks of 16 a side) from a quarter of the width and height in, clipped to
// the picture; every sample in it, both planes, moved by a quarter of the
// range. The tests know where to look.
struct AlteredArea {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};
AlteredArea AreaOf(const Tools::Picture420& picture);

// Changes `area` of the packed picture `frame` (NV12 or P010) in place.
void AlterPicture(uint8_t* frame, const Tools::Picture420& picture, const AlteredArea& area);

// Changes up to 16 bytes in the middle of the last NAL unit of the Annex B
// `unit`, none of them to or from a value a start code or an emulation
// prevention byte is made of, so that the stream keeps its NAL units and
// only their content is wrong. Returns how many bytes changed.
size_t AlterUnit(std::vector<uint8_t>& unit);

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_SIM_FAULT_INJECTION_H

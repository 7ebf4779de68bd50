/*
 * Cuts a stream file into NAL units and reads from a unit's first bytes its type, its own id and
 * the id of the parameter set it refers to. ReadNalUnitsAt feeds the file piece by piece to a
 * splitter, which calls back with each unit; ReadNalUnits is the same without the offset.
 * ReadNalInfo works on one unit alone and keeps nothing between calls, so matching ids across
 * units is left to the caller.
 */
#include "formats/NalUnits.h"

#include <unistd.h>

#include "formats/BitReader.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

// The few bytes of a header that the ids are in, however long the unit: a
// sequence parameter set's id lies within its first 20 bytes in either
// codec (after H.265's profile_tier_level of up to 7 sub-layers, 48).
constexpr size_t kHeadBytes = 64;

void ReadH264(const uint8_t* nal, size_t length, NalInfo& info) {
    info.type = nal[0] & 0x1f;
    BitReader bits(nal + 1, length - 1, kHeadBytes);
    switch (info.type) {
        case 1:
        case 5: {
            info.vcl = true;
            info.keyFrame = info.type == 5;
            const uint32_t firstMb = bits.Ue();
            info.firstSlice = firstMb == 0;
            bits.Ue();  // slice_type
            info.refersTo = bits.Ue();
            break;
        }
        case 7:
            info.parameterSet = ParameterSetKind::kSequence;
            bits.Skip(24);  // profile_idc, the constraint flags, level_idc
            info.id = bits.Ue();
            // An H.264 sequence set refers to no other set, so it returns before the shared check
            // below could mark refersTo as valid.
            info.refersValid = false;
            return;
        case 8:
            info.parameterSet = ParameterSetKind::kPicture;
            info.id = bits.Ue();
            info.refersTo = bits.Ue();
            break;
        default:
            return;
    }
    // The fields above are read unchecked and judged once here, so refersTo means something only
    // where this comes out true.
    info.refersValid = bits.ok();
}

void ReadH265(const uint8_t* nal, size_t length, NalInfo& info) {
    info.type = (nal[0] >> 1) & 0x3f;
    // The type needs only the first byte, but the header has two, and length - 2 would wrap around
    // for a shorter unit.
    if (length < 2) {
        return;
    }
    BitReader bits(nal + 2, length - 2, kHeadBytes);
    const uint8_t t = info.type;
    if (t <= 9 || (t >= 16 && t <= 21)) {
        info.vcl = true;
        info.keyFrame = t >= 16;
        // The IDR types, 19 and 20, are left out: no RASL picture may belong to an IDR.
        info.leavesRasl = t == 16 || t == 17 || t == 18 || t == 21;
        info.rasl = t == 8 || t == 9;
        info.firstSlice = bits.Bit();
        if (info.keyFrame) {
            bits.Skip(1);  // no_output_of_prior_pics_flag
        }
        info.refersTo = bits.Ue();
    } else if (t == 32) {
        info.parameterSet = ParameterSetKind::kVideo;
        info.id = bits.Bits(4);
        return;
    } else if (t == 33) {
        info.parameterSet = ParameterSetKind::kSequence;
        info.refersTo = bits.Bits(4);
        const uint32_t maxSubLayersMinus1 = bits.Bits(3);
        bits.Skip(1);  // sps_temporal_id_nesting_flag
        // Three bits can say 7, while the standard allows 6 at most.
        SkipProfileTierLevel(bits, maxSubLayersMinus1 > 6 ? 6 : maxSubLayersMinus1);
        info.id = bits.Ue();
    } else if (t == 34) {
        info.parameterSet = ParameterSetKind::kPicture;
        info.id = bits.Ue();
        info.refersTo = bits.Ue();
    } else {
        return;
    }
    info.refersValid = bits.ok();
}

}  // namespace

// Leaves the reader at the first field after the structure, which is how the callers reach the
// sequence set's id. The count must not exceed 8, the size of the flag arrays.
void SkipProfileTierLevel(BitReader& bits, uint32_t maxSubLayersMinus1) {
    bits.Skip(96);
    bool profile[8] = {};
    bool level[8] = {};
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        profile[i] = bits.Bit();
        level[i] = bits.Bit();
    }
    if (maxSubLayersMinus1 > 0) {
        // With any sub-layers present, the flag pairs are padded to eight: for 2 sub-layers, 4
        // flag bits and 12 skipped here make 16.
        bits.Skip(2 * (8 - maxSubLayersMinus1));
    }
    // The sub-layers' data comes after all of the flags, hence the arrays: a profile takes 88 bits
    // and a level 8, each only where flagged.
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        bits.Skip((profile[i] ? 88 : 0) + (level[i] ? 8 : 0));
    }
}

NalInfo ReadNalInfo(const uint8_t* nal, size_t length, StreamCodec codec) {
    NalInfo info;
    // Both readers take nal[0] without a check of their own.
    if (length == 0) {
        return info;
    }
    if (codec == StreamCodec::kH264) {
        ReadH264(nal, length, info);
    } else if (codec == StreamCodec::kH265) {
        ReadH265(nal, length, info);
    }
    return info;
}

Status ReadNalUnits(const std::string& path, FinalLink link, FileIdentity& identity,
                    const std::function<void(const uint8_t* nal, size_t length)>& unit) {
    return ReadNalUnitsAt(
        path, link, identity,
        [&unit](const uint8_t* nal, size_t length, uint64_t) { unit(nal, length); });
}

Status ReadNalUnitsAt(
    const std::string& path, FinalLink link, FileIdentity& identity,
    const std::function<void(const uint8_t* nal, size_t length, uint64_t offset)>& unit) {
    int fd = -1;
    uint64_t bytes = 0;
    if (Status status = OpenRegularFile(path, fd, bytes, identity, link); !status.ok()) {
        return status;
    }
    // The splitter hands its units to a copy of the callback, which asks
    // the one splitter where each begins.
    struct Callback {
        const NalSplitter* splitter;
        const std::function<void(const uint8_t*, size_t, uint64_t)>* unit;
        void operator()(const uint8_t* nal, size_t length) const {
            (*unit)(nal, length, splitter->UnitOffset());
        }
    };
    struct Context {
        NalSplitter splitter;
        Callback callback;
    } context{{}, {nullptr, &unit}};
    // Set only now because the splitter's address is not known until context exists; context must
    // stay in place from here on.
    context.callback.splitter = &context.splitter;
    Status status = ReadToEnd(
        fd, path,
        [](void* c, const uint8_t* data, size_t length) {
            // The lambda captures nothing, so the splitter and its callback reach it through the
            // context pointer. The splitter lives across calls, which lets a unit span two pieces.
            auto* self = static_cast<Context*>(c);
            self->splitter.Feed(data, length, self->callback);
        },
        &context);
    close(fd);
    // No start code follows the last unit, so the splitter has to be told that the input has
    // ended. This runs after a failed read too, so unit may be called before the caller sees the
    // failure.
    context.splitter.Finish(context.callback);
    return status;
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

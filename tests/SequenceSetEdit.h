// An H.265 stream's sequence parameter sets given other output bounds
// (sps_max_dec_pic_buffering_minus1, sps_max_num_reorder_pics,
// sps_max_latency_increase_plus1), the pictures left as they are: a stream
// whose decoders may output its pictures otherwise than its encoder meant,
// which a test cannot have an encoder make.
#ifndef KALVOR_TESTS_SEQUENCE_SET_EDIT_H
#define KALVOR_TESTS_SEQUENCE_SET_EDIT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Vendor {
namespace Kalvor {
namespace Testing {

class SetBits {
public:
    explicit SetBits(const std::vector<uint8_t>& bytes) {
        for (uint8_t byte : bytes) {
            for (int i = 7; i >= 0; --i) {
                bits_.push_back(((byte >> i) & 1) != 0);
            }
        }
    }
    uint32_t Bits(unsigned count) {
        uint32_t value = 0;
        for (unsigned i = 0; i < count; ++i) {
            value = value << 1 | (at_ < bits_.size() && bits_[at_] ? 1 : 0);
            ++at_;
        }
        return value;
    }
    uint32_t Ue() {
        unsigned zeros = 0;
        while (at_ < bits_.size() && !bits_[at_]) {
            ++zeros;
            ++at_;
        }
        ++at_;
        return (1u << zeros) - 1 + Bits(zeros);
    }
    size_t at() const { return at_; }
    bool ok() const { return at_ <= bits_.size(); }
    const std::vector<bool>& bits() const { return bits_; }

private:
    std::vector<bool> bits_;
    size_t at_ = 0;
};

inline void PutUe(std::vector<bool>& bits, uint32_t value) {
    const uint64_t coded = uint64_t{value} + 1;
    int length = 0;
    while ((coded >> (length + 1)) != 0) {
        ++length;
    }
    bits.insert(bits.end(), static_cast<size_t>(length), false);
    for (int i = length; i >= 0; --i) {
        bits.push_back(((coded >> i) & 1) != 0);
    }
}

// One sequence parameter set's payload (after its two header bytes, with
// its emulation prevention bytes) with the bounds replaced; empty where it
// is not one of a single sub-layer.
inline std::string EditedSequenceSet(const std::string& payload, const uint32_t bounds[3]) {
    std::vector<uint8_t> rbsp;
    int zeros = 0;
    for (char c : payload) {
        const auto byte = static_cast<uint8_t>(c);
        if (zeros >= 2 && byte == 3) {
            zeros = 0;
            continue;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        rbsp.push_back(byte);
    }
    SetBits in(rbsp);
    in.Bits(4);
    if (in.Bits(3) != 0) {
        return "";
    }
    in.Bits(1);
    in.Bits(32), in.Bits(32), in.Bits(32);  // profile_tier_level of one layer
    in.Ue();
    if (in.Ue() == 3) {
        in.Bits(1);
    }
    in.Ue(), in.Ue();
    if (in.Bits(1) != 0) {
        in.Ue(), in.Ue(), in.Ue(), in.Ue();
    }
    in.Ue(), in.Ue(), in.Ue();
    const size_t start = in.at();
    const bool eachSubLayer = in.Bits(1) != 0;  // of the one sub-layer either way
    in.Ue(), in.Ue(), in.Ue();
    if (!in.ok()) {
        return "";
    }
    std::vector<bool> out(in.bits().begin(),
                          in.bits().begin() + static_cast<std::ptrdiff_t>(start));
    out.push_back(eachSubLayer);
    for (int i = 0; i < 3; ++i) {
        PutUe(out, bounds[i]);
    }
    // The rest as it was, up to its stop bit, which closes it again.
    std::vector<bool> rest(in.bits().begin() + static_cast<std::ptrdiff_t>(in.at()),
                           in.bits().end());
    while (!rest.empty() && !rest.back()) {
        rest.pop_back();
    }
    out.insert(out.end(), rest.begin(), rest.end());
    while (out.size() % 8 != 0) {
        out.push_back(false);
    }
    std::string escaped;
    zeros = 0;
    for (size_t at = 0; at < out.size(); at += 8) {
        uint8_t byte = 0;
        for (size_t i = 0; i < 8; ++i) {
            byte = static_cast<uint8_t>(byte << 1 | (out[at + i] ? 1 : 0));
        }
        if (zeros >= 2 && byte <= 3) {
            escaped += '\3';
            zeros = 0;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        escaped += static_cast<char>(byte);
    }
    return escaped;
}

// Every sequence parameter set of the Annex B `stream` given `bounds`
// (buffering minus 1, reordering, latency increase plus 1); false where
// one cannot be edited or there is none.
inline bool SetOutputBounds(std::string& stream, uint32_t bufferingMinus1, uint32_t reorder,
                            uint32_t latencyPlus1) {
    const uint32_t bounds[3] = {bufferingMinus1, reorder, latencyPlus1};
    const std::string startCode("\0\0\1", 3);
    std::string out;
    bool any = false;
    size_t at = stream.find(startCode);
    if (at == std::string::npos) {
        return false;
    }
    out = stream.substr(0, at);
    while (at != std::string::npos) {
        const size_t begin = at + 3;
        size_t end = stream.find(startCode, begin);
        size_t next = end;
        if (end == std::string::npos) {
            end = stream.size();
        }
        while (end > begin && stream[end - 1] == '\0') {
            --end;  // the next start code's leading zero
        }
        std::string nal = stream.substr(begin, end - begin);
        if (nal.size() > 2 && ((static_cast<uint8_t>(nal[0]) >> 1) & 0x3f) == 33) {
            const std::string edited = EditedSequenceSet(nal.substr(2), bounds);
            if (edited.empty()) {
                return false;
            }
            nal = nal.substr(0, 2) + edited;
            any = true;
        }
        out += startCode + nal +
               stream.substr(end, (next == std::string::npos ? stream.size() : next) - end);
        at = next;
    }
    stream = out;
    return any;
}

}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TESTS_SEQUENCE_SET_EDIT_H

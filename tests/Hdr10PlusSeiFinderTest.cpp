// HDR10+ metadata found in crafted Annex B packets: each case is a packet
// built here from SEI messages, and the payloads the extractor must return.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hdr/Hdr10PlusSeiFinder.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// An ITU-T T.35 payload with the HDR10+ identifiers (USA, provider 0x003C,
// oriented code 0x0001, application 4), then `body`.
Bytes Hdr10Plus(const Bytes& body) {
    return Cat({{0xB5, 0x00, 0x3C, 0x00, 0x01, 0x04}, body});
}

// A body shaped like a one-window record (version 1, targeted luminance,
// maxscl...), with the zero runs real records have.
const Bytes kBody = {0x01, 0x40, 0x00, 0x00, 0x01, 0x90, 0x00, 0x00, 0x02, 0x00, 0x00,
                     0x03, 0x00, 0x00, 0x00, 0x1f, 0x40, 0x0f, 0xa0, 0x00, 0x80};

// sei_message(): payloadType and payloadSize as runs of 0xFF and a last
// byte, then the payload.
Bytes Message(size_t type, const Bytes& payload) {
    Bytes out;
    for (; type >= 255; type -= 255) {
        out.push_back(0xFF);
    }
    out.push_back(static_cast<uint8_t>(type));
    size_t size = payload.size();
    for (; size >= 255; size -= 255) {
        out.push_back(0xFF);
    }
    out.push_back(static_cast<uint8_t>(size));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Emulation prevention as an encoder writes it: 0x03 after two zero bytes
// when the next byte is 0 to 3, and after a final pair of zeros.
Bytes Escape(const Bytes& rbsp) {
    Bytes out;
    int zeros = 0;
    for (uint8_t byte : rbsp) {
        if (zeros == 2 && byte <= 3) {
            out.push_back(0x03);
            zeros = 0;
        }
        out.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    if (zeros == 2) {
        out.push_back(0x03);
    }
    return out;
}

const Bytes kStart4 = {0, 0, 0, 1};
const Bytes kStart3 = {0, 0, 1};
const Bytes kH264Sei = {0x06};
const Bytes kHevcPrefixSei = {39 << 1, 0x01};
const Bytes kHevcSuffixSei = {40 << 1, 0x01};
const Bytes kH264Slice = {0x65, 0x88, 0x84, 0x00, 0x21, 0xff};
const Bytes kHevcSlice = {0x26, 0x01, 0xaf, 0x09, 0x40};

// A NAL unit: start code, header, escaped messages and the trailing bits.
Bytes Nal(const Bytes& header, const Bytes& messages, const Bytes& start = kStart4) {
    return Cat({start, header, Escape(Cat({messages, {0x80}}))});
}

struct Case {
    const char* what;
    NalSyntax syntax;
    Bytes packet;
    std::vector<Bytes> found;
};

std::vector<Case> Cases() {
    const Bytes hdr = Hdr10Plus(kBody);
    const Bytes hdr2 = Hdr10Plus({0x01, 0x7f, 0x00, 0x00, 0x00, 0x05});
    const Bytes unregistered(20, 0x5a);          // user_data_unregistered: a UUID and its data
    const Bytes sop = {0x44, 0x10, 0x00, 0x00};  // structure_of_pictures_info
    const Bytes hdr128 = Hdr10Plus(Bytes(122, 0x33));
    Bytes longHdr = Hdr10Plus(Bytes(294, 0x11));  // 300 bytes: a 0xFF size byte
    Bytes cut = Nal(kH264Sei, Message(4, hdr));
    cut.resize(cut.size() - 6);
    return {
        {"H.264 SEI, one message", NalSyntax::kH264, Nal(kH264Sei, Message(4, hdr)), {hdr}},
        {"H.265 prefix SEI, one message",
         NalSyntax::kH265,
         Nal(kHevcPrefixSei, Message(4, hdr)),
         {hdr}},
        {"H.265 suffix SEI: not where HDR10+ rides",
         NalSyntax::kH265,
         Nal(kHevcSuffixSei, Message(4, hdr)),
         {}},
        {"H.265 header read as H.264 is no SEI",
         NalSyntax::kH264,
         Nal(kHevcPrefixSei, Message(4, hdr)),
         {}},
        {"a slice holding the same bytes", NalSyntax::kH264, Nal({0x41}, Message(4, hdr)), {}},
        {"emulation prevention taken out of the payload",
         NalSyntax::kH264,
         Nal(kH264Sei, Message(4, Hdr10Plus({0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x02, 0x00,
                                             0x00, 0x03, 0x00, 0x00}))),
         {Hdr10Plus(
             {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x03, 0x00, 0x00})}},
        {"emulation prevention at the end of the unit",
         NalSyntax::kH265,
         Cat({kStart4, kHevcPrefixSei, Escape(Cat({Message(4, hdr), {0x80, 0x00, 0x00}}))}),
         {hdr}},
        {"after an unregistered message",
         NalSyntax::kH264,
         Nal(kH264Sei, Cat({Message(5, unregistered), Message(4, hdr)})),
         {hdr}},
        {"before a buffering-period message",
         NalSyntax::kH265,
         Nal(kHevcPrefixSei, Cat({Message(4, hdr), Message(0, {0xd0, 0x80})})),
         {hdr}},
        {"two HDR10+ messages in one unit",
         NalSyntax::kH265,
         Nal(kHevcPrefixSei, Cat({Message(4, hdr), Message(4, hdr2)})),
         {hdr, hdr2}},
        {"a payload of 128 bytes, whose size byte is 0x80",
         NalSyntax::kH264,
         Nal(kH264Sei, Message(4, hdr128)),
         {hdr128}},
        {"after payloadType 128, whose byte is 0x80",
         NalSyntax::kH265,
         Nal(kHevcPrefixSei, Cat({Message(128, sop), Message(4, hdr)})),
         {hdr}},
        {"after a type and a size past 255",
         NalSyntax::kH265,
         Nal(kHevcPrefixSei, Cat({Message(300, Bytes(260, 0x22)), Message(4, longHdr)})),
         {longHdr}},
        {"T.35 of another provider (ATSC captions)",
         NalSyntax::kH264,
         Nal(kH264Sei, Message(4, {0xB5, 0x00, 0x31, 0x47, 0x41, 0x39, 0x34, 0x03})),
         {}},
        {"T.35 of another country",
         NalSyntax::kH264,
         Nal(kH264Sei, Message(4, {0x26, 0x00, 0x3C, 0x00, 0x01, 0x04, 0x01})),
         {}},
        {"HDR10+ provider, another application",
         NalSyntax::kH265,
         Nal(kHevcPrefixSei, Message(4, {0xB5, 0x00, 0x3C, 0x00, 0x01, 0x05, 0x01})),
         {}},
        {"identifiers alone, shorter than six bytes",
         NalSyntax::kH264,
         Nal(kH264Sei, Message(4, {0xB5, 0x00, 0x3C, 0x00, 0x01})),
         {}},
        {"a payload cut short by the packet's end", NalSyntax::kH264, cut, {}},
        {"a size that runs past the unit",
         NalSyntax::kH265,
         Cat({kStart4, kHevcPrefixSei, {0x04, 0x40, 0xB5, 0x00, 0x3C, 0x00, 0x01, 0x04, 0x80}}),
         {}},
        {"a type chain cut by the unit's end",
         NalSyntax::kH264,
         Cat({kStart4, kH264Sei, {0xFF, 0xFF}}),
         {}},
        {"a size chain cut by the unit's end",
         NalSyntax::kH264,
         Cat({kStart4, kH264Sei, {0x04, 0xFF}}),
         {}},
        {"SEI among other units, three- and four-byte start codes",
         NalSyntax::kH264,
         Cat({kStart4,
              {0x09, 0xf0},
              Nal(kH264Sei, Message(4, hdr), kStart3),
              {0x00, 0x00},
              kStart4,
              kH264Slice}),
         {hdr}},
        {"one HDR10+ message per SEI unit",
         NalSyntax::kH265,
         Cat({Nal(kHevcPrefixSei, Message(4, hdr)), kStart4, kHevcSlice,
              Nal(kHevcPrefixSei, Message(4, hdr2), kStart3)}),
         {hdr, hdr2}},
        {"an empty packet", NalSyntax::kH264, {}, {}},
        {"a start code and a header alone", NalSyntax::kH265, Cat({kStart4, kHevcPrefixSei}), {}},
    };
}

TEST(Hdr10PlusSeiTest, FindsEveryHdr10PlusPayloadAndNothingElse) {
    for (const Case& c : Cases()) {
        EXPECT_EQ(FindHdr10Plus(c.packet.data(), c.packet.size(), c.syntax), c.found) << c.what;
    }
}

// A payloadType made of more 0xFF bytes than an int can count is read to
// the unit's end and skipped, never overflowed.
TEST(Hdr10PlusSeiTest, TypeChainLongerThanAnIntCanCountIsSkipped) {
    const size_t bytes = (size_t{1} << 31) / 255 + 16;
    Bytes packet = Cat({kStart4, kH264Sei});
    packet.resize(packet.size() + bytes, 0xFF);
    packet.push_back(0x80);
    EXPECT_TRUE(FindHdr10Plus(packet.data(), packet.size(), NalSyntax::kH264).empty());
}

}  // namespace
}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

// HDR10+ records read field by field: a record whose bits were worked out
// apart from this code, records of every field written by the tests' bit
// writer, and records cut, of another provider, malformed or followed by
// bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Hdr10PlusWriter.h"
#include "hdr/Hdr10PlusRecord.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

using Bytes = std::vector<uint8_t>;
using Testing::EveryField;
using Testing::ProfileA;
using Testing::ProfileB;
using Testing::WriteHdr10Plus;

// Version 1, one window, 400 cd/m2, maxscl 17830 16895 14252, average 1037,
// nine percentiles (1 5 10 25 50 75 90 95 99 at 0 0 3 3 4 4 5 7 10), bright
// pixels 1, knee point (10, 20), nine anchors 102 205 ... 922, no
// saturation mapping: 505 bits, written out by hand.
const Bytes kProfileB = {181, 0,  60, 0,   1,   4,  1,   64, 0,   12,  128, 139, 76,  65,  255, 27,
                         214, 1,  3,  100, 8,   0,  0,   40, 0,   0,   80,  0,   12,  200, 0,   13,
                         144, 0,  18, 88,  0,   18, 208, 0,  22,  248, 0,   31,  24,  0,   40,  1,
                         64,  40, 5,  36,  102, 51, 83,  54, 106, 0,   153, 172, 220, 207, 154, 0};

// What one decode leaves behind, kept together so that a test can check the status, the fields
// read and the place of a fault from the same call.
struct Decoded {
    Status status;
    Hdr10PlusRecord record;
    Hdr10PlusFault fault;
};

// Runs the decoder over exactly the bytes given, with the record and the fault filled in through
// its last two arguments. An empty vector is a valid input here: its size is 0 and its data
// pointer may be null.
Decoded Decode(const Bytes& bytes) {
    Decoded d;
    d.status = DecodeHdr10Plus(bytes.data(), bytes.size(), d.record, d.fault);
    return d;
}

// Ties the reader and the tests' writer to bytes made without either. The other tests build many
// of their inputs with the writer, and an error shared by writer and reader would cancel out in a
// round trip; comparing both with the same hand-made bytes exposes it.
TEST(Hdr10PlusRecordTest, RecordWorkedOutByHandReadsBack) {
    const Decoded d = Decode(kProfileB);
    ASSERT_TRUE(d.status.ok()) << d.status.message();
    EXPECT_TRUE(d.record == ProfileB());
    EXPECT_STREQ(Hdr10PlusProfile(d.record), "B");
    EXPECT_EQ(WriteHdr10Plus(ProfileB()), kProfileB) << "the tests' writer agrees with the hand";
}

TEST(Hdr10PlusRecordTest, EveryFieldReadsBackAsWritten) {
    const struct {
        const char* what;
        Hdr10PlusRecord record;
    } cases[] = {
        {"profile B, one window", ProfileB()},
        {"three windows, every optional part", EveryField()},
        {"profile A, three percentiles", ProfileA()},
    };
    // A row that does not decode ends the test at the ASSERT, since its record would not be worth
    // comparing. A row that does decode must also leave the fault kind at kNone, not only return
    // an ok status.
    for (const auto& c : cases) {
        const Decoded d = Decode(WriteHdr10Plus(c.record));
        ASSERT_TRUE(d.status.ok()) << c.what << ": " << d.status.message();
        EXPECT_TRUE(d.record == c.record) << c.what;
        EXPECT_EQ(d.fault.kind, Hdr10PlusFaultKind::kNone) << c.what;
    }
    // The comparison itself sees a change in the last window's last field.
    Hdr10PlusRecord changed = EveryField();
    // The new weight has to differ from the one EveryField gives this window, or the two records
    // would be equal and the check below would fail.
    changed.windows[2].colorSaturationWeight = 9;
    EXPECT_FALSE(Decode(WriteHdr10Plus(changed)).record == EveryField());
}

// A record cut at any byte is a cut record, never a shorter valid one; the
// message names the field the bytes ended in and where it begins.
TEST(Hdr10PlusRecordTest, RecordCutAtAnyByteIsCutShort) {
    // The loop stops one byte before the full size, because the whole record is valid. Padding is
    // shorter than a byte, so dropping even the last byte takes away part of a field.
    const Bytes every = WriteHdr10Plus(EveryField());
    for (size_t length = 0; length < every.size(); ++length) {
        const Decoded d = Decode(Bytes(every.begin(), every.begin() + length));
        EXPECT_FALSE(d.status.ok()) << length;
        EXPECT_EQ(d.fault.kind, Hdr10PlusFaultKind::kCut) << length << ": " << d.status.message();
        // The offset is where the unfinished field begins, so it can lie before the end of the
        // input but not past it.
        EXPECT_LE(d.fault.byteOffset, length);
    }
    // Offsets follow from the field widths. The codes and the version fill 56 bits, bytes 0 to 6,
    // and num_windows takes two more, so the 27-bit luminance begins at bit 58, in byte 7. Cut to
    // 10 bytes, the record has 80 bits, which leaves 80 - 58 = 22 for that field.
    const struct {
        size_t length;
        size_t offset;
        const char* message;
    } cases[] = {
        {0, 0, "cut short at byte 0: itu_t_t35_country_code needs 8 bits, 0 are left"},
        {3, 3, "cut short at byte 3: itu_t_t35_terminal_provider_oriented_code needs 16 bits"},
        {6, 6, "cut short at byte 6: application_version needs 8 bits, 0 are left"},
        {7, 7, "cut short at byte 7: num_windows needs 2 bits, 0 are left"},
        {10, 7,
         "cut short at byte 7: targeted_system_display_maximum_luminance needs 27 bits, "
         "22 are left"},
        {16, 15, "cut short at byte 15: maxscl[0][2] needs 17 bits, 8 are left"},
        {20, 19,
         "cut short at byte 19: distribution_maxrgb_percentages[0][0] needs 7 bits, 2 are "
         "left"},
        {63, 63, "cut short at byte 63: color_saturation_mapping_flag[0] needs 1 bit, 0 are left"},
    };
    for (const auto& c : cases) {
        const Decoded d = Decode(Bytes(kProfileB.begin(), kProfileB.begin() + c.length));
        EXPECT_EQ(d.fault.kind, Hdr10PlusFaultKind::kCut) << c.length;
        EXPECT_EQ(d.fault.byteOffset, c.offset) << c.length;
        // rfind with position 0 can match only at the start, so this is a prefix test: a row may
        // leave out the end of its message, as the 3-byte one does.
        EXPECT_EQ(d.status.message().rfind(c.message, 0), 0u)
            << c.length << ": " << d.status.message();
    }
}

// The offset is that of the first code that does not match: country at byte 0, provider at 1,
// oriented code at 3, application at 5. The lone 0x26 shows that the country is judged before more
// bytes are asked for; otherwise it would count as cut.
TEST(Hdr10PlusRecordTest, OtherProvidersAreNotHdr10Plus) {
    const struct {
        const char* what;
        Bytes bytes;
        size_t offset;
    } cases[] = {
        {"another country", {0x26, 0x00, 0x3C, 0x00, 0x01, 0x04, 0x01}, 0},
        {"ATSC captions (provider 0x0031, GA94)", {0xB5, 0x00, 0x31, 0x47, 0x41, 0x39, 0x34}, 1},
        {"another oriented code", {0xB5, 0x00, 0x3C, 0x00, 0x02, 0x04, 0x01}, 3},
        {"another application", {0xB5, 0x00, 0x3C, 0x00, 0x01, 0x05, 0x01}, 5},
        {"another country, one byte alone", {0x26}, 0},
    };
    for (const auto& c : cases) {
        const Decoded d = Decode(c.bytes);
        EXPECT_EQ(d.fault.kind, Hdr10PlusFaultKind::kNotHdr10Plus) << c.what;
        EXPECT_EQ(d.fault.byteOffset, c.offset) << c.what;
        EXPECT_EQ(d.status.message().rfind("not HDR10+ at byte " + std::to_string(c.offset), 0), 0u)
            << d.status.message();
    }
    // The full text is checked for one row only, picked by position: index 1 must stay the row
    // with provider 0x0031 if rows are added or moved.
    EXPECT_EQ(Decode(cases[1].bytes).status.message(),
              "not HDR10+ at byte 1: itu_t_t35_terminal_provider_code is 0x0031 (HDR10+: country "
              "0xB5, provider 0x003C, oriented code 0x0001, application 4)");
}

TEST(Hdr10PlusRecordTest, MalformedRecordsAndTrailingBytes) {
    Bytes noWindows = kProfileB;
    noWindows[7] &= 0x3F;  // num_windows, the byte's top two bits
    Hdr10PlusRecord bright = ProfileB();
    // One past the highest value accepted. The 27-bit field has ample room for 10001, so the range
    // check has to refuse it, not the field's width.
    bright.targetedSystemDisplayMaximumLuminance = 10001;
    Bytes padded = kProfileB;
    padded[63] = 0x01;  // 505 bits: the last byte's last seven are padding
    // The record's 505 bits occupy 64 bytes, 0 to 63, so the first surplus byte is at offset 64. A
    // zero there is refused as well: only the unused bits of the last byte count as padding.
    Bytes oneMore = kProfileB;
    oneMore.push_back(0);
    Bytes threeMore = kProfileB;
    threeMore.insert(threeMore.end(), {0x80, 0x00, 0x00});
    // The first two rows share offset 7 because num_windows is the top two bits of that byte and
    // the luminance starts in the bits right after it.
    const struct {
        const char* what;
        Bytes bytes;
        size_t offset;
        const char* message;
    } cases[] = {
        {"no windows", noWindows, 7, "malformed at byte 7: num_windows is 0 (1 to 3)"},
        {"targeted luminance past 10000", WriteHdr10Plus(bright), 7,
         "malformed at byte 7: targeted_system_display_maximum_luminance is 10001 (0 to 10000 "
         "cd/m2)"},
        {"padding bits set", padded, 63,
         "malformed at byte 63: the bits after the last field are not zero padding"},
        {"a zero byte after the record", oneMore, 64,
         "malformed at byte 64: 1 byte after the record's end"},
        {"three bytes after the record", threeMore, 64,
         "malformed at byte 64: 3 bytes after the record's end"},
    };
    for (const auto& c : cases) {
        const Decoded d = Decode(c.bytes);
        EXPECT_EQ(d.fault.kind, Hdr10PlusFaultKind::kMalformed) << c.what;
        EXPECT_EQ(d.fault.byteOffset, c.offset) << c.what;
        // The whole message is compared here, not just its start, so the singular "1 byte" and the
        // plural "3 bytes" are both pinned down.
        EXPECT_EQ(d.status.message(), c.message) << c.what;
    }
}

// The rows vary the curve and the luminance separately, to show that neither decides the profile
// alone. ProfileB with its luminance set to 0 and ProfileA with 400 both give "N/A", although each
// keeps its own curve state.
TEST(Hdr10PlusRecordTest, ProfileFromTheCurveAndTheTargetedLuminance) {
    Hdr10PlusRecord noAnchors = ProfileB();
    noAnchors.windows[0].bezierCurveAnchors.clear();
    Hdr10PlusRecord darkCurve = ProfileB();
    darkCurve.targetedSystemDisplayMaximumLuminance = 0;
    Hdr10PlusRecord brightWithoutCurve = ProfileA();
    brightWithoutCurve.targetedSystemDisplayMaximumLuminance = 400;
    Hdr10PlusRecord oneWindowWithout = EveryField();  // the third window has no curve
    Hdr10PlusRecord everyWindowWith = EveryField();
    // Overwrites the window that lacks a curve with a copy of one that has it. The pair of records
    // shows that a single window without a curve is enough to turn "B" into "N/A".
    everyWindowWith.windows[2] = everyWindowWith.windows[1];
    const struct {
        const char* what;
        Hdr10PlusRecord record;
        const char* profile;
    } cases[] = {
        {"a curve of nine anchors, 400 cd/m2", ProfileB(), "B"},
        {"no curve, 0 cd/m2", ProfileA(), "A"},
        {"a curve without anchors", noAnchors, "N/A"},
        {"a curve for 0 cd/m2", darkCurve, "N/A"},
        {"no curve, 400 cd/m2", brightWithoutCurve, "N/A"},
        {"a window without a curve", oneWindowWithout, "N/A"},
        {"a curve in every window", everyWindowWith, "B"},
    };
    for (const auto& c : cases) {
        // The profile comes back as a C string, so STREQ compares the characters; a plain EQ would
        // compare pointers.
        EXPECT_STREQ(Hdr10PlusProfile(c.record), c.profile) << c.what;
    }
}

}  // namespace
}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

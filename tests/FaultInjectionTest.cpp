// kalvor-codec-sim's faults of known truth on the pattern: what each one
// leaves in the dumps and the CRC log, as kalvor-dump reads them, and what
// the summary says of it.
#include <gtest/gtest.h>

#include <string>

#include "ProcessSupport.h"
#include "ToolTest.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {
namespace {

using Vendor::Kalvor::Testing::CommandResult;
using Vendor::Kalvor::Testing::ReadFile;

constexpr char kInput[] = "mntn_usr_video_000_DECODER_INPUT_chan_0.bin";
constexpr char kOutput[] = "mntn_usr_video_001_[64x48]_8bit_DECODER_OUTPUT_chan_0.yuv";

class FaultInjectionTest : public Testing::ToolTest {
protected:
    FaultInjectionTest() : ToolTest("fault-injection-") {}
    CommandResult Play(const std::string& inject) {
        return Sim("--size 64x48 --frames 12 --set-for-run setsave,0,1,20,1" +
                   (inject.empty() ? std::string() : " --inject " + inject));
    }
    // The access units of the decoder-input dump, as ls counts them.
    std::string AccessUnits() {
        CommandResult ls = DumpTool("ls '" + root_ + "/dump' --access-units --json");
        const size_t row = ls.output.find(kInput);
        const size_t at = ls.output.find("\"access_units\":", row);
        return at == std::string::npos
                   ? ls.output
                   : ls.output.substr(at + 15, ls.output.find_first_of(",}", at) - at - 15);
    }
};

// Each kind at frame 4: where it shows (the input dump's units, check's
// verdict against the CRC log) and the summary's line for it.
TEST_F(FaultInjectionTest, EachKindLeavesWhatItsPlaceWould) {
    struct Case {
        const char* inject;
        const char* units;  // access units in the input dump
        int check;          // check's exit status
        const char* checkSays;
        const char* summary;
        bool pictureChanged;  // the dump's picture 4, in its square alone
    };
    const Case cases[] = {
        {"", "12", 0, "12 match", "", false},
        {"drop-unit:4", "11", 0, "12 match",
         "injected drop-unit:4: channel 0, access unit 4 dropped before the decoder, NAL units 1,",
         false},
        {"repeat-unit:4", "13", 0, "12 match",
         "injected repeat-unit:4: channel 0, access unit 4 sent to the decoder twice", false},
        {"alter-unit:4", "12", 0, "12 match",
         "injected alter-unit:4: channel 0, access unit 4 altered before the decoder, NAL units "
         "1,",
         false},
        // The decoder's fault: its CRC is taken of the wrong picture, so the
        // log agrees with the dump.
        {"alter-decoded:4", "12", 0, "12 match",
         "injected alter-decoded:4: channel 0, picture 4 altered before its dump and its CRC "
         "(decoder), 48x36 at 16,12",
         true},
        {"alter-after-crc:4", "12", 1, "first mismatch at log frame 4",
         "injected alter-after-crc:4: channel 0, picture 4 altered after its CRC (after the "
         "decoder), 48x36 at 16,12",
         true},
        {"alter-decoded:40", "12", 0, "12 match",
         "injected alter-decoded:40: not done: no channel reached picture 40", false},
        {"alter-decoded:4@3", "12", 0, "12 match",
         "injected alter-decoded:4@3: not done: channel 3 never reached picture 4", false},
    };
    std::string clean;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inject);
        TearDown();
        SetUp();
        CommandResult run = Play(c.inject);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(c.summary), std::string::npos) << run.output;
        if (*c.summary == '\0') {
            EXPECT_EQ(run.output.find("injected"), std::string::npos) << run.output;
        }
        EXPECT_EQ(AccessUnits(), c.units);
        CommandResult check = DumpTool("check '" + Dump(kOutput) + "'");
        EXPECT_EQ(check.status, c.check) << check.output;
        EXPECT_NE(check.output.find(c.checkSays), std::string::npos) << check.output;
        const std::string pictures = ReadFile(Dump(kOutput));
        if (clean.empty()) {
            clean = pictures;
        } else if (c.pictureChanged) {
            // Only picture 4, and only its altered square, changed.
            const size_t frame = 64 * 48 * 3 / 2;
            EXPECT_EQ(pictures.substr(0, 4 * frame), clean.substr(0, 4 * frame));
            EXPECT_NE(pictures.substr(4 * frame, frame), clean.substr(4 * frame, frame));
            EXPECT_EQ(pictures.substr(5 * frame), clean.substr(5 * frame));
            EXPECT_EQ(pictures.substr(4 * frame, 12 * 64), clean.substr(4 * frame, 12 * 64))
                << "the rows above the square are as decoded";
        }
    }
}

TEST_F(FaultInjectionTest, BadInjectionsAreBadUsage) {
    for (const char* bad : {"drop:3", "drop-unit", "drop-unit:x", "drop-unit:-1", "drop-unit:3@x",
                            "drop-unit:3,", "alter-decoded:3@"}) {
        SCOPED_TRACE(bad);
        CommandResult run = Sim(std::string("--size 64x48 --frames 2 --inject '") + bad + "'");
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find("bad value for --inject: '"), std::string::npos) << run.output;
    }
}

}  // namespace
}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

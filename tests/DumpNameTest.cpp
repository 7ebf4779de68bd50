// Dump names: every pattern the library writes, and the side data.
#include <gtest/gtest.h>

#include <string>

#include "formats/DumpName.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using namespace Tools;

// Each row gives a name and every field expected from it. The pictures' size comes from the
// brackets, and a part the name does not state reads as 0.
TEST(DumpNameTest, EveryPatternAndTheSideData) {
    struct Case {
        const char* name;
        DumpKind kind;
        // Can be negative in a name, as in -01; side data, whose names carry no module, gives -1
        // as well.
        int module;
        const char* port;
        int channel;  // -99: none
        uint32_t width;
        uint32_t height;
        // 0 where the name states no depth, even if it states a size.
        uint32_t bitDepth;
    } cases[] = {
        {"mntn_usr_002_img_[640x480]_0001_DECODER_OUTPUT.yuv", DumpKind::kImage, 2,
         "DECODER_OUTPUT", -99, 640, 480, 0},
        {"mntn_usr_011_img_[8x2]_12345_ENCODER_INPUT.yuv", DumpKind::kImage, 11, "ENCODER_INPUT",
         -99, 8, 2, 0},
        {"mntn_usr_002_img_DECODER_INPUT.bin", DumpKind::kInputStream, 2, "DECODER_INPUT", -99, 0,
         0, 0},
        {"mntn_usr_-01_img_MY_PORT.bin", DumpKind::kInputStream, -1, "MY_PORT", -99, 0, 0, 0},
        {"mntn_usr_video_005_[352x288]_10bit_DECODER_OUTPUT_chan_3.yuv", DumpKind::kWholeVideo, 5,
         "DECODER_OUTPUT", 3, 352, 288, 10},
        {"mntn_usr_video_004_DECODER_INPUT_chan_3.bin", DumpKind::kInputStream, 4, "DECODER_INPUT",
         3, 0, 0, 0},
        {"mntn_usr_video_000_MY_PORT_chan_-2.bin", DumpKind::kInputStream, 0, "MY_PORT", -2, 0, 0,
         0},
        {"mntn_usr_video_005_[352x288]_ENCODER_INPUT.dump", DumpKind::kWholeVideo, 5,
         "ENCODER_INPUT", -99, 352, 288, 0},
        {"video_hdr_dyn_data.txt", DumpKind::kSideData, -1, "", -99, 0, 0, 0},
        {"video_roi_data.txt", DumpKind::kSideData, -1, "", -99, 0, 0, 0},
        {"video_decode_image.crc", DumpKind::kSideData, -1, "", -99, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // A fresh value for each name, so no field can pass on what an earlier name left in it.
        DumpName name;
        // Stops the test on a refused name, as the fields would then say nothing.
        ASSERT_TRUE(ParseDumpName(c.name, name)) << c.name;
        EXPECT_EQ(name.kind, c.kind) << c.name;
        EXPECT_EQ(name.module, c.module) << c.name;
        EXPECT_EQ(name.port, c.port) << c.name;
        // The marker has to be a number no row uses as a channel; -2 is a real one here.
        EXPECT_EQ(name.hasChannel, c.channel != -99) << c.name;
        // Without a channel the field is 0, so only hasChannel tells such a name from one ending
        // in chan_0.
        EXPECT_EQ(name.channel, c.channel == -99 ? 0 : c.channel) << c.name;
        EXPECT_EQ(name.width, c.width) << c.name;
        EXPECT_EQ(name.height, c.height) << c.name;
        EXPECT_EQ(name.bitDepth, c.bitDepth) << c.name;
    }
    // Each differs from an accepted name in one respect: no known pattern, an image number of two
    // digits, a size that is not numeric, text after the extension, a module that is not numeric,
    // an empty port.
    for (const char* foreign :
         {"notes.txt", "mntn_usr_002_img_[640x480]_01_X.yuv", "mntn_usr_video_001_[axb]_X.dump",
          "video_hdr_dyn_data.txt.bak", "mntn_usr_x_img_P.bin", "mntn_usr_video_001_.bin"}) {
        DumpName name;
        EXPECT_FALSE(ParseDumpName(foreign, name)) << foreign;
    }
}

}  // namespace
}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

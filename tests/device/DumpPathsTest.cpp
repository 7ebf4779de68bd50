// The library's dump paths on the device itself: the switch set through
// init's parameter service, frames and side data written into the codec
// common library's dump directory, read back byte for byte. Built by the
// device tree's test template (BUILD.gn's kalvordfx_unittest).
//
// The dump directory is the device's own, so the test leaves it as it found
// it: a case whose file is already there skips rather than overwrite or
// append to a capture; appended side-data files are cut back to their
// length; the files it made are removed; the switch gets its value back.
#include <DataDump.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CommonUtils.h"
#include "parameter.h"

namespace {

using Vendor::Kalvor::CommonUtils;
using Vendor::Kalvor::DataDump;

constexpr const char* kSwitch = "vendor.video.mntn";
// A picture size and channel no codec uses, so that the names are the test's.
constexpr uint32_t kWidth = 18;
constexpr uint32_t kHeight = 14;
constexpr int32_t kChannel = 7;
constexpr uint32_t kBytes = kWidth * kHeight * 3 / 2;

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

std::string ReadFile(const std::string& path) {
    std::string text;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return text;
    }
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof(block), file)) > 0) {
        text.append(block, got);
    }
    std::fclose(file);
    return text;
}

std::string Picture(int frame) {
    std::string picture(kBytes, '\0');
    for (uint32_t i = 0; i < kBytes; ++i) {
        picture[i] = static_cast<char>(frame * 7 + i);
    }
    return picture;
}

class DumpPathsTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = CommonUtils::DumpDataPath();
        char value[96] = {};
        hadSwitch_ = GetParameter(kSwitch, "", value, sizeof(value)) > 0;
        switch_ = value;
    }

    void TearDown() override {
        for (const std::string& path : made_) {
            (void)unlink(path.c_str());
        }
        for (const auto& cut : appended_) {
            (void)truncate(cut.first.c_str(), static_cast<off_t>(cut.second.size()));
        }
        // An unset switch cannot be set back to unset: off is what it meant.
        (void)SetParameter(kSwitch, hadSwitch_ ? switch_.c_str() : "setsave,off");
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // The file of NAME as the test may make it: false when it is there already.
    bool Claim(const std::string& name) {
        if (Exists(Path(name))) {
            return false;
        }
        made_.push_back(Path(name));
        return true;
    }

    // What an append-only file holds before the test adds to it.
    std::string Before(const std::string& name) {
        if (!Exists(Path(name))) {
            made_.push_back(Path(name));
            return "";
        }
        std::string text = ReadFile(Path(name));
        appended_.emplace_back(Path(name), text);
        return text;
    }

    std::string dir_;
    bool hadSwitch_ = false;
    std::string switch_;
    std::vector<std::string> made_;
    std::vector<std::pair<std::string, std::string>> appended_;
};

struct FrameCase {
    const char* sw;  // the switch's text, distinct for each case
    int32_t module;  // the module the text arms
    const char* port;
    std::vector<std::string> files;  // the files, in order: the frames' or one growing file
};

// Three frames go in for each case; the switch allows two. A growing file
// holds the two one after the other; individual images one each.
TEST_F(DumpPathsTest, FramesGoWhereTheSwitchSays) {
    ASSERT_EQ(SetParameter(kSwitch, "setsave,off"), 0) << "the test may not set " << kSwitch;
    const std::vector<FrameCase> cases = {
        {"setsave,0,2,1",
         0,
         "DECODER_OUTPUT",
         {"mntn_usr_video_000_[18x14]_8bit_DECODER_OUTPUT_chan_7.yuv"}},
        {"setsave,2,2,1", 2, "DECODER_INPUT", {"mntn_usr_video_002_DECODER_INPUT_chan_7.bin"}},
        {"setsave,3,2,1", 3, "ENCODER_INPUT", {"mntn_usr_video_003_[18x14]_ENCODER_INPUT.dump"}},
        {"setsave,1,2,0",
         1,
         "DECODER_OUTPUT",
         {"mntn_usr_001_img_[18x14]_0001_DECODER_OUTPUT.yuv",
          "mntn_usr_001_img_[18x14]_0002_DECODER_OUTPUT.yuv"}},
        {"setsave,4,2,0", 4, "KALVORDFX_TEST_PORT", {"mntn_usr_004_img_KALVORDFX_TEST_PORT.bin"}},
    };
    for (const FrameCase& c : cases) {
        for (const std::string& name : c.files) {
            if (!Claim(name)) {
                GTEST_SKIP() << Path(name) << " is there already: a capture is not overwritten";
            }
        }
    }
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.sw);
        ASSERT_EQ(SetParameter(kSwitch, c.sw), 0);
        Vendor::Kalvor::SaveFrameDataParameter p;
        p.moduleId = static_cast<Vendor::Kalvor::MntnDataModuleIdType>(c.module);
        p.size = kBytes;
        p.width = kWidth;
        p.height = kHeight;
        p.channel = kChannel;
        p.bitDepth = 8;
        for (int frame = 0; frame < 3; ++frame) {
            const std::string picture = Picture(frame);
            DataDump::GetInstance().SaveFrameData(picture.data(), c.port, p);
        }
        if (c.files.size() == 1) {
            EXPECT_EQ(ReadFile(Path(c.files[0])), Picture(0) + Picture(1)) << c.files[0];
        } else {
            for (size_t i = 0; i < c.files.size(); ++i) {
                EXPECT_EQ(ReadFile(Path(c.files[i])), Picture(static_cast<int>(i))) << c.files[i];
            }
        }
    }
    EXPECT_FALSE(Exists(Path("mntn_usr_001_img_[18x14]_0003_DECODER_OUTPUT.yuv")));
}

// The side-data logs are appended to whatever the switch says.
TEST_F(DumpPathsTest, SideDataIsAppended) {
    const std::string hdr = Before("video_hdr_dyn_data.txt");
    const std::string roi = Before("video_roi_data.txt");
    const uint8_t bytes[] = {1, 0, 128, 255};
    DataDump::GetInstance().SaveHdrDynData(bytes, sizeof(bytes));
    DataDump::GetInstance().SaveVencRoiData("kalvordfx unittest roi\n");
    EXPECT_EQ(ReadFile(Path("video_hdr_dyn_data.txt")), hdr + "1 0 128 255 \n");
    EXPECT_EQ(ReadFile(Path("video_roi_data.txt")), roi + "kalvordfx unittest roi\n");
}

// The CRC log starts anew at a process's first CRC: a log already there is a
// capture's, which the test does not touch.
TEST_F(DumpPathsTest, CrcLogIsNumberedByFrame) {
    if (!Claim("video_decode_image.crc")) {
        GTEST_SKIP() << Path("video_decode_image.crc") << " is there already";
    }
    Vendor::Kalvor::ImageCrc crc;
    crc.lumaCrc = 0x7c0f3e21;
    crc.chromaCrc = 0xa5d2;
    DataDump::GetInstance().SaveCrcImgData(&crc);
    crc.lumaCrc = 1;
    crc.chromaCrc = 2;
    DataDump::GetInstance().SaveCrcImgData(&crc);
    EXPECT_EQ(ReadFile(Path("video_decode_image.crc")),
              "frame[0]-Luma: 7c0f3e21\nframe[0]-Chroma: 0000a5d2\n"
              "frame[1]-Luma: 00000001\nframe[1]-Chroma: 00000002\n");
}

}  // namespace

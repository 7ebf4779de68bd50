// A link made and removed in a loop at a dump name in a shared directory, by
// someone who may link a file of the dumping user's: a check of the opened
// file alone passes whenever the link is gone again by the time of the
// check. No start of a
// file anew (the CRC log's first record, an image) and no append may ever
// write into the linked file.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "TestSupport.h"

namespace Vendor {
namespace Kalvor {
namespace Testing {
namespace {

// The dump directory is a shared one that others may write (not sticky):
// only there can someone other than the dumping user make and remove links
// at its names. Where only the user can, the user alone could plant them.
class LinkRaceTest : public DumpTest {
protected:
    void SetUp() override {
        DumpTest::SetUp();
        ASSERT_EQ(chmod(dir_->path().c_str(), 0777), 0);
    }
};

// Links `victim` at `name` and removes the name again, as fast as it can,
// until destroyed; whatever else stands at the name goes too, so that the
// link can be made again.
class LinkLoop {
public:
    LinkLoop(const std::string& victim, const std::string& name)
        : thread_([this, victim, name] {
              while (!stop_.load(std::memory_order_relaxed)) {
                  (void)link(victim.c_str(), name.c_str());
                  (void)unlink(name.c_str());
              }
          }) {}
    ~LinkLoop() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

SaveFrameDataParameter Frame() {
    SaveFrameDataParameter parameter;
    parameter.moduleId = static_cast<MntnDataModuleIdType>(1);
    parameter.size = 6;
    parameter.width = 4;
    parameter.height = 1;
    parameter.bitDepth = 8;
    return parameter;
}

TEST_F(LinkRaceTest, NoWriteEverLandsInALinkedFile) {
    const ImageCrc crc{};
    const SaveFrameDataParameter frame = Frame();
    DataDump* dump = dump_.get();
    // A fresh instance for each start, as a new process is.
    DataDumpTestPeer::Instance started;
    const struct {
        const char* name;
        const char* file;
        const char* armed;  // the switch, for frame dumps
        int starts;
        int appends;
        std::function<void()> start;
        std::function<void()> append;
    } cases[] = {
        {"CRC log", "video_decode_image.crc", "", 1000, 20000,
         [&] {
             started = DataDumpTestPeer::Create();
             started->SaveCrcImgData(&crc);
         },
         [&] { dump->SaveCrcImgData(&crc); }},
        {"image", "mntn_usr_001_img_[4x1]_0001_DECODER_OUTPUT.yuv", "setsave,1,1,0", 1000, 0,
         [&] {
             // A module armed for one image, armed again by a new text: the
             // image number starts at 0001 each time.
             static int run = 0;
             SetSwitch(std::to_string(++run) + " setsave,1,1,0");
             dump->SaveFrameData("pixels", "DECODER_OUTPUT", frame);
         },
         nullptr},
        {"growing video file", "mntn_usr_video_001_[4x1]_8bit_DECODER_OUTPUT_chan_0.yuv",
         "setsave,1,100000,1", 0, 20000, nullptr,
         [&] { dump->SaveFrameData("pixels", "DECODER_OUTPUT", frame); }},
    };
    for (const auto& c : cases) {
        const std::string victim = DumpFile(std::string("victim of ") + c.name);
        const std::string precious = "precious, and not a dump\n";
        WriteFile(victim, precious);
        SetSwitch(c.armed);
        int intoVictim = 0;
        auto check = [&] {
            struct stat st;
            if (stat(victim.c_str(), &st) != 0 ||
                static_cast<size_t>(st.st_size) != precious.size() ||
                ReadFile(victim) != precious) {
                ++intoVictim;
                WriteFile(victim, precious);  // in place: the same file is linked again
            }
        };
        {
            LinkLoop loop(victim, DumpFile(c.file));
            for (int i = 0; i < c.starts; ++i) {
                c.start();
                check();
            }
            for (int i = 0; i < c.appends; ++i) {
                c.append();
                check();
            }
        }
        EXPECT_EQ(intoVictim, 0) << c.name << ": writes into the linked file in " << c.starts
                                 << " starts and " << c.appends << " appends";
        TestPlatform::ClearLogs();
    }
}

}  // namespace
}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor

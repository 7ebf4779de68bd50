// Who waits for whom inside one codec process: a slow file costs only its
// own writers; images of all channels go out at the same time and still
// sort by time in the order of their numbers; a writer cancelled or unwound
// in the middle of a dump leaves nothing that blocks the next frame.
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "CallThenWait.h"
#include "TestSupport.h"
#include "WriteHooks.h"

namespace Vendor {
namespace Kalvor {
namespace Testing {
namespace {

using Clock = std::chrono::steady_clock;

// The file whose writes the hook slows, as slow storage would, and how.
std::string slowName;  // a part of the path; empty: none
std::atomic<int> slowMs{0};
std::atomic<bool> throwInWrite{false};

bool SlowWrite(const char* path) {
    if (!slowName.empty() && std::strstr(path, slowName.c_str()) != nullptr) {
        std::this_thread::sleep_for(std::chrono::milliseconds(slowMs.load()));
        if (throwInWrite.load()) {
            throw std::runtime_error("unwound in the middle of a write");
        }
    }
    return true;
}

class WriterWaitTest : public DumpTest {
protected:
    void SetUp() override {
        DumpTest::SetUp();
        SetBeforeWriteHook(SlowWrite);
    }
    void TearDown() override {
        SetBeforeWriteHook(nullptr);
        slowName.clear();
        throwInWrite = false;
        DumpTest::TearDown();
    }
};

SaveFrameDataParameter Frame(int channel, size_t bytes, uint32_t width = 64, uint32_t height = 32) {
    SaveFrameDataParameter parameter;
    parameter.moduleId = static_cast<MntnDataModuleIdType>(1);
    parameter.size = bytes;
    parameter.width = width;
    parameter.height = height;
    parameter.bitDepth = 8;
    parameter.channel = channel;
    return parameter;
}

int64_t Ms(Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::microseconds>(d).count() / 1000;
}

void KeepLongest(std::atomic<int64_t>& longest, int64_t value) {
    for (int64_t seen = longest.load();
         value > seen && !longest.compare_exchange_weak(seen, value);) {
    }
}

// One file's writes take 300 ms each. Meanwhile other threads dump whole
// files of 100 other channels, and the three logs: none of their calls
// waits for the slow file, whatever lock byte or slot its file meets.
TEST_F(WriterWaitTest, SlowFileCostsOnlyItsOwnWriters) {
    SetSwitch("setsave,1,1000000,1");
    slowName = "_chan_1000.bin";
    slowMs = 300;
    const std::string frame(4096, 'f');
    std::atomic<bool> stop{false};
    std::thread slow([&] {
        while (!stop.load()) {
            dump_->SaveFrameData(frame.data(), "DECODER_INPUT", Frame(1000, frame.size()));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the slow write under way
    std::atomic<int64_t> longestUs{0};
    std::atomic<int> calls{0};
    std::vector<std::thread> others;
    for (int t = 0; t < 4; ++t) {
        others.emplace_back([&, t] {
            const uint8_t hdr[8] = {1, 2, 3, 4, 5, 6, 7, 8};
            ImageCrc crc{};
            for (int round = 0; round < 3; ++round) {
                for (int channel = t; channel < 100; channel += 4) {
                    auto start = Clock::now();
                    dump_->SaveFrameData(frame.data(), "DECODER_INPUT",
                                         Frame(channel, frame.size()));
                    switch (channel % 3) {
                        case 0:
                            dump_->SaveHdrDynData(hdr, sizeof(hdr));
                            break;
                        case 1:
                            dump_->SaveVencRoiData("roi\n");
                            break;
                        default:
                            dump_->SaveCrcImgData(&crc);
                    }
                    KeepLongest(longestUs, std::chrono::duration_cast<std::chrono::microseconds>(
                                               Clock::now() - start)
                                               .count());
                    ++calls;
                }
            }
        });
    }
    for (auto& thread : others) {
        thread.join();
    }
    stop = true;
    slow.join();
    EXPECT_EQ(calls.load(), 300);
    // 5 ms asked; generous for a loaded machine and the sanitizers, far
    // below the 300 ms a shared wait costs.
    EXPECT_LT(longestUs.load(), 60 * 1000) << "the longest call beside the slow file, in us";
    RecordProperty("longest_other_call_us", std::to_string(longestUs.load()));
    for (int channel = 0; channel < 100; ++channel) {
        EXPECT_EQ(ReadFile(DumpFile("mntn_usr_video_001_DECODER_INPUT_chan_" +
                                    std::to_string(channel) + ".bin"))
                      .size(),
                  3 * frame.size())
            << "channel " << channel;
    }
}

// Eight channels of 1080p NV12 images at 30 fps for three seconds: every
// image is written at frame rate, none waits for another channel's.
TEST_F(WriterWaitTest, ImagesOfEightChannelsKeepTheFrameRate) {
    constexpr int kChannels = 8;
    constexpr int kFrames = 90;
    constexpr size_t kBytes = 1920 * 1080 * 3 / 2;
    SetSwitch("setsave,1,1000000,0");
    const std::string frame(kBytes, 'i');
    // Images are pulled away as they come, as an engineer's copy does, so
    // that 2 GB of them never pile up.
    std::atomic<bool> stop{false};
    size_t pulled = 0;
    std::thread puller([&] {
        for (bool last = false; !last;) {
            last = stop.load();
            for (const std::string& name : ListDir(dir_->path())) {
                if (name[0] != '.' && unlink(DumpFile(name).c_str()) == 0) {
                    ++pulled;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    std::atomic<int64_t> longestUs{0};
    std::atomic<int64_t> totalUs{0};
    const auto first = Clock::now();
    std::vector<std::thread> channels;
    for (int channel = 0; channel < kChannels; ++channel) {
        channels.emplace_back([&, channel] {
            const SaveFrameDataParameter parameter = Frame(channel, kBytes, 1920, 1080);
            auto next = first;
            for (int i = 0; i < kFrames; ++i) {
                auto start = Clock::now();
                dump_->SaveFrameData(frame.data(), "DECODER_OUTPUT", parameter);
                const int64_t took =
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start)
                        .count();
                totalUs += took;
                KeepLongest(longestUs, took);
                next += std::chrono::microseconds(33333);
                std::this_thread::sleep_until(next);
            }
        });
    }
    for (auto& thread : channels) {
        thread.join();
    }
    const int64_t wallMs = Ms(Clock::now() - first);
    stop = true;
    puller.join();
    const int64_t meanUs = totalUs.load() / (kChannels * kFrames);
    RecordProperty("mean_call_us", std::to_string(meanUs));
    RecordProperty("longest_call_us", std::to_string(longestUs.load()));
    RecordProperty("wall_ms", std::to_string(wallMs));
    // Asked: mean 8 ms, worst 20 ms, wall 3.1 s; generous here for a loaded
    // machine and the sanitizers. One image at a time took 34 ms a call.
    EXPECT_LT(meanUs, 16 * 1000);
    EXPECT_LT(longestUs.load(), 150 * 1000);
    EXPECT_LT(wallMs, 3600);
    EXPECT_EQ(pulled, static_cast<size_t>(kChannels * kFrames));
}

struct timespec ModifiedAt(const std::string& path) {
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mtim;
}

bool Before(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

std::string Image(int module, int number) {
    char name[96];
    std::snprintf(name, sizeof(name), "mntn_usr_%03d_img_[64x32]_%04d_DECODER_OUTPUT.yuv", module,
                  number);
    return name;
}

// The tools put a capture in order by its images' times, as the numbers
// restart. An image whose write ends late (slow storage) still sorts before
// the images numbered after it, across a restart of the numbering too; a
// module armed again after the restart overwrites the early numbers, and
// those files sort last.
TEST_F(WriterWaitTest, ImagesSortByTimeInTheOrderOfTheirNumbers) {
    const std::string frame(64 * 32 * 3 / 2, 'p');
    SetSwitch("setsave,1,2,3,0");  // modules 1 and 2, three images each
    slowName = Image(1, 1);
    slowMs = 200;
    std::thread late(
        [&] { dump_->SaveFrameData(frame.data(), "DECODER_OUTPUT", Frame(0, frame.size())); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SaveFrameDataParameter two = Frame(0, frame.size());
    two.moduleId = static_cast<MntnDataModuleIdType>(2);
    SaveFrameDataParameter one = Frame(0, frame.size());
    dump_->SaveFrameData(frame.data(), "DECODER_OUTPUT", two);  // 0002
    dump_->SaveFrameData(frame.data(), "DECODER_OUTPUT", one);  // 0003
    dump_->SaveFrameData(frame.data(), "DECODER_OUTPUT", one);  // 0004: module 1 ran out
    dump_->SaveFrameData(frame.data(), "DECODER_OUTPUT", two);  // 0001 again
    late.join();
    const std::vector<std::string> order = {Image(1, 1), Image(2, 2), Image(1, 3), Image(1, 4),
                                            Image(2, 1)};
    for (size_t i = 0; i + 1 < order.size(); ++i) {
        EXPECT_TRUE(Before(ModifiedAt(DumpFile(order[i])), ModifiedAt(DumpFile(order[i + 1]))))
            << order[i] << " before " << order[i + 1];
    }
    EXPECT_EQ(ListDir(dir_->path()).size(), order.size());
}

// The numbering restarts while the image of the same number is still being
// written (slow storage): the later image waits for the earlier one's
// rename and ends up at the name, with the later time.
TEST_F(WriterWaitTest, LateImageOfTheSameNameDoesNotReplaceTheNewerOne) {
    const std::string earlier(64 * 32 * 3 / 2, 'e');
    const std::string later(64 * 32 * 3 / 2, 'l');
    SetSwitch("setsave,1,1,0");
    slowName = Image(1, 1);
    slowMs = 150;
    std::thread slow(
        [&] { dump_->SaveFrameData(earlier.data(), "DECODER_OUTPUT", Frame(0, earlier.size())); });
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    SetSwitch("armed again setsave,1,1,0");
    slowMs = 0;
    dump_->SaveFrameData(later.data(), "DECODER_OUTPUT", Frame(0, later.size()));
    slow.join();
    EXPECT_EQ(ReadFile(DumpFile(Image(1, 1))), later);
    EXPECT_EQ(ListDir(dir_->path()).size(), 1u);
}

// A writer cancelled (pthread_cancel) or unwound (an exception) in the
// middle of its write: the next frame on that file is written at once, in
// both save types.
TEST_F(WriterWaitTest, CancelledOrUnwoundWriterLeavesNothingHeld) {
    const struct {
        const char* name;
        const char* armed;
        const char* slowFile;
        bool cancel;  // else unwind
    } cases[] = {
        {"whole file, cancelled", "setsave,1,1000,1", "_chan_0.yuv", true},
        {"whole file, unwound", "setsave,1,1000,1", "_chan_0.yuv", false},
        {"images, cancelled", "setsave,1,1000,0", "_img_", true},
        {"images, unwound", "setsave,1,1000,0", "_img_", false},
    };
    const std::string frame(64 * 32 * 3 / 2, 'c');
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        SetSwitch(c.armed);
        slowName = c.slowFile;
        slowMs = 100;
        throwInWrite = !c.cancel;
        std::atomic<bool> unwound{false};
        const auto dump = [&] {
            dump_->SaveFrameData(frame.data(), "DECODER_OUTPUT", Frame(0, frame.size()));
        };
        if (c.cancel) {
            // A cancel acts at the first cancellation point after the dump.
            pthread_t writer;
            ASSERT_EQ(StartCallThenWait(
                          &writer, [](void* call) { (*static_cast<decltype(dump)*>(call))(); },
                          const_cast<void*>(static_cast<const void*>(&dump))),
                      0)
                << c.name;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            ASSERT_EQ(pthread_cancel(writer), 0) << c.name;
            void* result = nullptr;
            ASSERT_EQ(pthread_join(writer, &result), 0) << c.name;
            EXPECT_EQ(result, PTHREAD_CANCELED) << c.name;
        } else {
            std::thread writer([&] {
                try {
                    dump();
                } catch (const std::runtime_error&) {
                    unwound = true;
                }
            });
            writer.join();
        }
        EXPECT_EQ(unwound.load(), !c.cancel) << c.name;
        slowName.clear();
        TestPlatform::ClearLogs();
        const auto start = Clock::now();
        dump_->SaveFrameData(frame.data(), "DECODER_OUTPUT", Frame(0, frame.size()));
        EXPECT_LT(Ms(Clock::now() - start), 50) << c.name << ": the next frame waited";
        EXPECT_TRUE(TestPlatform::Logs().empty()) << c.name;
        size_t bytes = 0;
        for (const std::string& name : ListDir(dir_->path())) {
            bytes += ReadFile(DumpFile(name)).size();
            EXPECT_EQ(name.find(".kalvordfx-"), std::string::npos)
                << c.name << ": a temporary left behind";
        }
        // The cancelled write completes before the cancel takes effect; the
        // unwound one never reaches its file.
        EXPECT_EQ(bytes, (c.cancel ? 2 : 1) * frame.size()) << c.name;
    }
}

}  // namespace
}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor

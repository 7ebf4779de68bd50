// Many threads calling every entry while another flips the switch. Run under
// ThreadSanitizer by the test command; the results must stay exact.
// KALVOR_STRESS_SCALE=N makes each phase N times longer.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "TestSupport.h"

namespace Vendor {
namespace Kalvor {
namespace Testing {
namespace {

// Size of each frame, and the unit by which the checks turn file sizes into frame counts.
constexpr size_t kFrameBytes = 1000;
constexpr int kFrameThreads = 6;
constexpr int kSideThreads = 3;
constexpr int kImageModule = 11;

// Text that is not a number becomes 0 in atoi, and like zero or a negative value it falls back to
// 1.
int Scale() {
    const char* scale = std::getenv("KALVOR_STRESS_SCALE");
    int value = scale != nullptr ? std::atoi(scale) : 1;
    return value > 0 ? value : 1;
}

class StressTest : public DumpTest {};

// Runs frame and side-data threads without pause while the main thread arms one module after
// another, then joins them and checks the files. Bytes on disk tell when a phase is complete, and
// the checks demand exact counts, whole frames and gapless numbering.
TEST_F(StressTest, EveryEntryFromManyThreadsWhileTheSwitchFlips) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    // Frame threads: every module, every port, frames of one repeated byte so
    // that a torn or interleaved write shows.
    for (int t = 0; t < kFrameThreads; ++t) {
        threads.emplace_back([this, t, &stop] {
            // A fixed seed per thread repeats its sequence of letters, modules and ports from run
            // to run; only the interleaving differs.
            std::mt19937 random(static_cast<unsigned>(t));
            const char* ports[] = {"DECODER_INPUT", "DECODER_OUTPUT", "ENCODER_INPUT"};
            std::string frame(kFrameBytes, '\0');
            while (!stop.load()) {
                frame.assign(kFrameBytes, static_cast<char>('A' + random() % 26));
                SaveFrameDataParameter parameter;
                // Modules 0 to 11 are drawn, but 6 to 10 are never armed, so a frame dumped for
                // one of those shows as an extra module at the end.
                parameter.moduleId = static_cast<MntnDataModuleIdType>(random() % 12);
                parameter.size = frame.size();
                parameter.width = 20;
                parameter.height = 25;
                dump_->SaveFrameData(frame.data(), ports[random() % 3], parameter);
            }
        });
    }
    // Side-data threads: CRC records with and without a leading image, HDR
    // blocks and ROI lines.
    std::atomic<int> hdrCalls{0};
    std::atomic<int> roiCalls{0};
    for (int t = 0; t < kSideThreads; ++t) {
        threads.emplace_back([this, t, &stop, &hdrCalls, &roiCalls] {
            std::mt19937 random(static_cast<unsigned>(100 + t));
            // The first byte names the thread, so an HDR line must be "0 200 16 0 " or the same
            // with 1 or 2 in front.
            const uint8_t block[] = {static_cast<uint8_t>(t), 200, 16, 0};
            while (!stop.load()) {
                ImageCrc crc;
                crc.hasLeadingFrame = static_cast<uint8_t>(random() % 2);
                crc.lumaCrc = static_cast<uint32_t>(random());
                crc.chromaCrc = static_cast<uint32_t>(random());
                dump_->SaveCrcImgData(&crc);
                dump_->SaveHdrDynData(block, sizeof(block));
                // Counted after the save returns. Once the threads are joined, the total must
                // equal the lines in the file.
                hdrCalls.fetch_add(1);
                dump_->SaveVencRoiData("roi from thread " + std::to_string(t) + "\n");
                roiCalls.fetch_add(1);
            }
        });
    }

    // The flipper: one module per phase in whole-file mode, each phase waiting
    // until its module ran out; then one module as individual images.
    const int scale = Scale();
    std::vector<std::pair<int, int>> phases;  // module, frame count
    for (int module = 0; module < 6; ++module) {
        // At scale 1 module 0 gets 10 frames and module 5 gets 15; differing counts keep one
        // module's result from passing for another's.
        phases.emplace_back(module, (10 + module) * scale);
    }
    for (const auto& phase : phases) {
        // Module 3 at scale 1 gives "phase 3 setsave,3,13,1".
        SetSwitch("phase " + std::to_string(phase.first) + " setsave," +
                  std::to_string(phase.first) + "," + std::to_string(phase.second) + ",1");
        // Wait until the module ran out, whichever of its files took the frames.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            size_t bytes = 0;
            for (const auto& file : ListDir(dir_->path())) {
                char prefix[32];
                // The number is padded to three digits, as in "mntn_usr_video_003_".
                std::snprintf(prefix, sizeof(prefix), "mntn_usr_video_%03d_", phase.first);
                if (file.rfind(prefix, 0) == 0) {
                    bytes += ReadFile(DumpFile(file)).size();
                }
            }
            // Module 3 is done at 13 * 1000 bytes. Going on earlier could replace the switch
            // before the module had its full count.
            if (bytes >= static_cast<size_t>(phase.second) * kFrameBytes) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    const int images = 30 * scale;
    SetSwitch("setsave," + std::to_string(kImageModule) + "," + std::to_string(images) + ",0");
    // Running into the deadline only ends the wait; a shortfall then fails the exact count further
    // down.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        size_t bytes = 0;
        for (const auto& file : ListDir(dir_->path())) {
            if (file.rfind("mntn_usr_011_img_", 0) == 0) {
                bytes += ReadFile(DumpFile(file)).size();
            }
        }
        if (bytes >= static_cast<size_t>(images) * kFrameBytes) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    SetSwitch("all off");
    stop = true;
    // The files and call counters are read only after the join, when nothing writes to them any
    // more.
    for (auto& thread : threads) {
        thread.join();
    }

    // Each armed module dumped exactly its count, and every frame is whole.
    std::map<int, size_t> framesPerModule;
    std::set<uint32_t> imageNumbers;
    size_t imageFiles = 0;
    for (const auto& file : ListDir(dir_->path())) {
        int module = -1;
        unsigned number = 0;
        std::string content = ReadFile(DumpFile(file));
        // The two patterns cover whole files and individual images. %d reads decimal, so "011"
        // gives module 11; the side-data logs match neither and are passed over.
        if (std::sscanf(file.c_str(), "mntn_usr_video_%d_", &module) == 1 ||
            std::sscanf(file.c_str(), "mntn_usr_%d_img_", &module) == 1) {
            ASSERT_EQ(content.size() % kFrameBytes, 0u) << file;
            for (size_t at = 0; at < content.size(); at += kFrameBytes) {
                // A frame is one letter repeated, so each 1000-byte slice must equal its own first
                // byte repeated.
                ASSERT_EQ(content.compare(at, kFrameBytes, std::string(kFrameBytes, content[at])),
                          0)
                    << file << " frame at " << at << " is torn";
            }
            framesPerModule[module] += content.size() / kFrameBytes;
        }
        // Outside a % conversion the brackets are literal text, so only images with the 20x25 size
        // in their name are counted.
        if (std::sscanf(file.c_str(), "mntn_usr_011_img_[20x25]_%u_", &number) == 1) {
            EXPECT_TRUE(imageNumbers.insert(number).second)
                << "image number " << number << " twice";
            ++imageFiles;
        }
    }
    for (const auto& phase : phases) {
        EXPECT_EQ(framesPerModule[phase.first], static_cast<size_t>(phase.second))
            << "module " << phase.first;
    }
    EXPECT_EQ(framesPerModule[kImageModule], static_cast<size_t>(images));
    ASSERT_FALSE(imageNumbers.empty());
    EXPECT_EQ(*imageNumbers.begin(), 1u);
    // The numbers are distinct and start at 1, so a highest number equal to the file count leaves
    // no room for a gap.
    EXPECT_EQ(*imageNumbers.rbegin(), imageFiles) << "image numbers 1..n, none missing";
    // Six phases and the image module make seven entries. Reading a missing module above inserts
    // it with 0, but its own check fails then, so this one catches extra modules.
    EXPECT_EQ(framesPerModule.size(), phases.size() + 1) << "no other module dumped";

    // Each CRC frame number once, with both lines, in order.
    std::istringstream crcLog(ReadFile(DumpFile("video_decode_image.crc")));
    std::string luma;
    std::string chroma;
    uint32_t expected = 0;
    while (std::getline(crcLog, luma)) {
        // A luma line without its chroma line means a record was cut short.
        ASSERT_TRUE(std::getline(crcLog, chroma));
        ASSERT_EQ(luma.rfind("frame[" + std::to_string(expected) + "]-Luma: ", 0), 0u) << luma;
        ASSERT_EQ(chroma.rfind("frame[" + std::to_string(expected) + "]-Chroma: ", 0), 0u)
            << chroma;
        ++expected;
    }
    EXPECT_EQ(expected, DataDumpTestPeer::CrcFrameIndex(*dump_));

    // Side-data lines whole and all there.
    std::istringstream hdr(ReadFile(DumpFile("video_hdr_dyn_data.txt")));
    int hdrLines = 0;
    for (std::string line; std::getline(hdr, line); ++hdrLines) {
        ASSERT_TRUE(line == "0 200 16 0 " || line == "1 200 16 0 " || line == "2 200 16 0 ")
            << line;
    }
    EXPECT_EQ(hdrLines, hdrCalls.load());
    std::istringstream roi(ReadFile(DumpFile("video_roi_data.txt")));
    int roiLines = 0;
    for (std::string line; std::getline(roi, line); ++roiLines) {
        ASSERT_EQ(line.rfind("roi from thread ", 0), 0u) << line;
        // The fixed text has 16 characters and the thread number one digit; a longer line would
        // hold parts of two calls.
        ASSERT_EQ(line.size(), 17u) << line;
    }
    EXPECT_EQ(roiLines, roiCalls.load());
}

}  // namespace
}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor

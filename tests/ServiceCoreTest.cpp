/*
 * Checks how the dump service is created and how its counters and files hold up when the switch
 * changes or several threads call at once. The creation tests look at the shared instance and at a
 * fresh one made through DataDumpTestPeer. The fixture tests arm modules with SetSwitch, send
 * frames, CRC records and ROI text through dump_, and then compare its table and counters with the
 * files it left. Worker threads are joined before results are read, so the checks see the final
 * state.
 */
#include <atomic>
#include <set>
#include <sstream>
#include <thread>

#include "TestSupport.h"

namespace Vendor {
namespace Kalvor {
namespace Testing {
namespace {

// First in this executable: no other test has created the instance yet.
TEST(ServiceCoreTest, ConcurrentFirstCallsGetOneInstanceCreatedQuietly) {
    // Clears the recorded calls and logs, so that the zero counts checked at the end speak only
    // for creating the instance.
    TestPlatform::Reset();
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::vector<DataDump*> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            // Spins until the eight threads have started, so that their first calls overlap
            // instead of running one after another.
            while (ready.load() < kThreads) {
            }
            // The vector already has its full size and each thread writes only its own element, so
            // no lock is needed.
            seen[i] = &DataDump::GetInstance();
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (DataDump* instance : seen) {
        EXPECT_EQ(instance, &DataDump::GetInstance());
    }
    // Creating the instance must not read the switch, ask for the dump directory or log; that work
    // is left to later calls.
    EXPECT_EQ(TestPlatform::GetPropertyCalls(), 0);
    EXPECT_EQ(TestPlatform::DumpDataPathCalls(), 0);
    EXPECT_TRUE(TestPlatform::Logs().empty());
}

TEST(ServiceCoreTest, NewInstanceStartsWithTheInitialState) {
    auto dump = DataDumpTestPeer::Create();
    EXPECT_EQ(DataDumpTestPeer::PropertyKey(*dump), "vendor.video.mntn");
    EXPECT_EQ(DataDumpTestPeer::LastParameter(*dump), "");
    EXPECT_TRUE(DataDumpTestPeer::Table(*dump).empty());
    EXPECT_EQ(DataDumpTestPeer::ImageIndex(*dump), 0u);
    EXPECT_EQ(DataDumpTestPeer::CrcFrameIndex(*dump), 0u);
}

class ServiceStateTest : public DumpTest {};

TEST_F(ServiceStateTest, SwitchChangesLeaveTheRunningNumbersAlone) {
    // Arms module 1 for five frames as individual images, of which the next two calls use two.
    SetSwitch("setsave,1,5,0");
    const char byte = 'x';
    SaveFrameDataParameter parameter;
    parameter.moduleId = static_cast<MntnDataModuleIdType>(1);
    parameter.size = 1;
    dump_->SaveFrameData(&byte, "DECODER_OUTPUT", parameter);
    dump_->SaveFrameData(&byte, "DECODER_OUTPUT", parameter);
    ImageCrc crc;
    dump_->SaveCrcImgData(&crc);
    SetSwitch("setsave,2,5,1");
    // The switch now names module 2 only, so this frame of module 1 makes no image and the image
    // number stays at 2 instead of restarting or moving on.
    dump_->SaveFrameData(&byte, "DECODER_OUTPUT", parameter);  // reads the new value
    EXPECT_EQ(DataDumpTestPeer::ImageIndex(*dump_), 2u);
    EXPECT_EQ(DataDumpTestPeer::CrcFrameIndex(*dump_), 1u);
}

// Codecs call their dump points from several threads; the results stay
// exact because each call holds the service's lock.
TEST_F(ServiceStateTest, ConcurrentCallersGetExactResults) {
    constexpr int kThreads = 4;
    constexpr int kCallsPerThread = 50;
    // Arms modules 0 and 1 for 60 frames each. Two threads feed each module, so 100 frames compete
    // for 60 places.
    SetSwitch("setsave,0,1,60,0");
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            const std::string frame(64, static_cast<char>('a' + t));
            SaveFrameDataParameter parameter;
            parameter.moduleId = static_cast<MntnDataModuleIdType>(t % 2);
            parameter.size = frame.size();
            parameter.width = 8;
            parameter.height = 8;
            for (int i = 0; i < kCallsPerThread; ++i) {
                // Threads 0 and 1 use the output port, 2 and 3 the input port, so each module is
                // fed through both at the same time.
                dump_->SaveFrameData(frame.data(), t < 2 ? "DECODER_OUTPUT" : "DECODER_INPUT",
                                     parameter);
                ImageCrc crc;
                // Seventeen of a thread's 50 records carry a leading image and take two frame
                // numbers, which makes 67 numbers a thread and 268 in total.
                crc.hasLeadingFrame = static_cast<uint8_t>(i % 3 == 0);
                crc.lumaCrc = static_cast<uint32_t>(t);
                dump_->SaveCrcImgData(&crc);
                dump_->SaveVencRoiData(std::string(10, static_cast<char>('0' + t)) + "\n");
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const auto& table = DataDumpTestPeer::Table(*dump_);
    // The 40 surplus frames must not push the count below zero.
    EXPECT_EQ(table.at(static_cast<MntnDataModuleIdType>(0)).dumpFrameCount, 0);
    EXPECT_EQ(table.at(static_cast<MntnDataModuleIdType>(1)).dumpFrameCount, 0);

    // Each CRC frame number appears once, with its two lines together.
    std::istringstream crcLog(ReadFile(DumpFile("video_decode_image.crc")));
    std::string luma;
    std::string chroma;
    uint32_t expected = 0;
    while (std::getline(crcLog, luma) && std::getline(crcLog, chroma)) {
        std::string number = "frame[" + std::to_string(expected) + "]-";
        EXPECT_EQ(luma.rfind(number + "Luma: ", 0), 0u) << luma;
        EXPECT_EQ(chroma.rfind(number + "Chroma: ", 0), 0u) << chroma;
        ++expected;
    }
    // The loop stops at the end of the file, so this comparison is what catches missing records.
    EXPECT_EQ(expected, DataDumpTestPeer::CrcFrameIndex(*dump_));

    // ROI lines of different threads never mix.
    std::istringstream roi(ReadFile(DumpFile("video_roi_data.txt")));
    std::string line;
    int lines = 0;
    while (std::getline(roi, line)) {
        // A thread writes one digit ten times, so a line that differs from its own first character
        // repeated holds text from two calls.
        EXPECT_EQ(line, std::string(10, line[0]));
        ++lines;
    }
    EXPECT_EQ(lines, kThreads * kCallsPerThread);
}

}  // namespace
}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor

// A million frames that are not dumped and ten thousand that are: memory
// stays flat and no file handle is left open.
#include <dirent.h>
#include <malloc.h>

#include "TestSupport.h"

namespace Vendor {
namespace Kalvor {
namespace Testing {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

size_t OpenDescriptors() {
    size_t count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (struct dirent* entry = readdir(dir)) {
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    closedir(dir);
    return count - 1;  // the one opendir holds
}

size_t HeapInUse() {
    return mallinfo2().uordblks;
}

class SoakTest : public DumpTest {};

TEST_F(SoakTest, MemoryAndDescriptorsStayFlat) {
    const std::string frame(512, 'f');
    SaveFrameDataParameter idle;
    idle.moduleId = static_cast<MntnDataModuleIdType>(3);  // never armed
    idle.size = frame.size();
    SaveFrameDataParameter dumped = idle;
    dumped.moduleId = static_cast<MntnDataModuleIdType>(1);
    const uint8_t hdr[16] = {};
    ImageCrc crc;

    // One round first, so that everything made once (the CRC file, the
    // logs, the lock file that appends share for the process's life) exists
    // before the measurement.
    SetSwitch("setsave,1,100,0");
    for (int i = 0; i < 200; ++i) {
        dump_->SaveFrameData(frame.data(), "DECODER_OUTPUT", dumped);
    }
    dump_->SaveCrcImgData(&crc);
    dump_->SaveHdrDynData(hdr, sizeof(hdr));
    dump_->SaveVencRoiData("roi\n");
    TestPlatform::ClearLogs();  // the recording platform's own memory
    const size_t descriptors = OpenDescriptors();

    // Memory is compared between two equal halves of each phase: whatever
    // is made once has been made by the end of the first half.
    auto idleFrames = [&] {
        for (int i = 0; i < 500000; ++i) {
            dump_->SaveFrameData(frame.data(), "DECODER_OUTPUT", idle);
        }
    };
    idleFrames();
    const size_t idleHeap = HeapInUse();
    idleFrames();
    const size_t idleHeapAfter = HeapInUse();
    EXPECT_EQ(OpenDescriptors(), descriptors);

    // Ten thousand dumped frames: individual images in runs of 100, the
    // module armed again by a text that differs each run, and side data.
    auto dumpedRuns = [&](int first) {
        for (int run = first; run < first + 50; ++run) {
            SetSwitch(run % 2 == 0 ? "even run setsave,1,100,0" : "odd run setsave,1,100,0");
            for (int i = 0; i < 100; ++i) {
                dump_->SaveFrameData(frame.data(), "DECODER_OUTPUT", dumped);
            }
            dump_->SaveCrcImgData(&crc);
            dump_->SaveHdrDynData(hdr, sizeof(hdr));
            dump_->SaveVencRoiData("roi\n");
            TestPlatform::ClearLogs();  // the recording platform's own memory
        }
    };
    dumpedRuns(0);
    const size_t dumpHeap = HeapInUse();
    dumpedRuns(50);
    const size_t dumpHeapAfter = HeapInUse();

    EXPECT_EQ(OpenDescriptors(), descriptors) << "a file handle was left open";
    EXPECT_EQ(ListDir(dir_->path()).size(), 100u + 3u) << "images 0001..0100 and three logs";
    if (kSanitized) {
        GTEST_SKIP() << "heap figures mean nothing under a sanitizer's allocator";
    }
    EXPECT_EQ(idleHeapAfter, idleHeap) << "idle frames grew the heap";
    EXPECT_EQ(dumpHeapAfter, dumpHeap) << "dumped frames grew the heap";
}

}  // namespace
}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor

// Image series split into captures where the counter restarts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dump/pictures/Capture.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

// Images as "MN": module M, number N, in the order they were written; the
// captures they fall in.
TEST(ImageCapturesTest, SplitWhereTheCounterRestartsForEveryModuleOfACapture) {
    struct Case {
        const char* what;
        std::vector<WrittenImage> images;
        std::vector<uint32_t> captures;
    } cases[] = {
        {"one module", {{1, 1}, {1, 2}, {1, 3}}, {1, 1, 1}},
        {"setsave,1,2,5,0: module 1 runs out first, module 2's last image is numbered 1",
         {{1, 1}, {2, 2}, {1, 3}, {2, 4}, {1, 5}, {2, 6}, {1, 7}, {2, 8}, {1, 9}, {2, 1}},
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"the same capture twice",
         {{1, 1}, {2, 2}, {1, 3}, {2, 1}, {1, 1}, {2, 2}, {1, 3}, {2, 1}},
         {1, 1, 1, 1, 2, 2, 2, 2}},
        {"one module's capture, then another's", {{1, 1}, {1, 2}, {2, 1}, {2, 2}}, {1, 1, 2, 2}},
        {"a module that runs out and comes back: a new capture",
         {{1, 1}, {1, 2}, {1, 1}},
         {1, 1, 2}},
        {"module 2 dumps longer (its frames came later): numbered from 1 after module 1 ran out",
         {{1, 1}, {2, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}, {1, 1}},
         {1, 1, 1, 1, 1, 1, 2}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImageCaptures(c.images), c.captures) << c.what;
    }
}

// Images written within one tick of the file system's coarse clock: the
// order that continues the counter, never a restart before the image it
// follows (which would split one capture in two).
TEST(ImageCapturesTest, ImagesOfOneTickInTheOrderTheCounterGivesThem) {
    struct Case {
        const char* what;
        std::vector<ImageStamp> stamps;  // as a directory lists them
        std::vector<uint32_t> numbers;   // in the order written
    } cases[] = {
        {"a restart in the tick of the image it follows",
         {{2, 1}, {0, 1}, {2, 9}, {1, 2}},
         {1, 2, 9, 1}},
        {"two images going on in one tick", {{1, 3}, {0, 1}, {1, 2}}, {1, 2, 3}},
        {"the last of a run and two after the restart",
         {{0, 8}, {1, 2}, {1, 1}, {1, 9}},
         {8, 9, 1, 2}},
        {"a restart in a later tick stays after", {{1, 1}, {0, 5}}, {5, 1}},
        {"the first tick in rising order", {{0, 2}, {0, 1}, {1, 3}}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        std::vector<ImageStamp> stamps = c.stamps;
        SortAsWritten(stamps, [](const ImageStamp& s) { return s; });
        std::vector<uint32_t> numbers;
        for (const ImageStamp& s : stamps) {
            numbers.push_back(s.number);
        }
        EXPECT_EQ(numbers, c.numbers) << c.what;
    }
}

// Times that cannot be the order images were written: whole seconds
// shared (a copy that kept none), or a number falling to another than 1,
// which the counter never does. A coarse tick's ties and a restart at 1 are
// the library's own.
TEST(ImageOrderDoubtTest, WholeSecondsSharedAndNumbersFallingElsewhereThanOne) {
    constexpr int64_t kSecond = 1000000000;
    const int64_t t = 1767225600 * kSecond;  // a whole second
    struct Case {
        const char* what;
        std::vector<ImageStamp> stamps;
        uint64_t sharing;
        uint64_t against;
    } cases[] = {
        {"written one after the other", {{t + 1, 1}, {t + 5, 2}, {t + 9, 3}}, 0, 0},
        {"one tick of the clock", {{t + 4000000, 1}, {t + 4000000, 2}, {t + 8000000, 3}}, 0, 0},
        {"the counter restarting at 1", {{t + 1, 1}, {t + 2, 2}, {t + 3, 1}, {t + 4, 2}}, 0, 0},
        {"a copy that gave every image one time", {{t, 1}, {t, 2}, {t, 3}, {t, 4}}, 4, 0},
        {"two of four in one whole second",
         {{t + 3, 1}, {t + kSecond, 2}, {t + kSecond, 3}, {t + 2 * kSecond + 7, 4}},
         2,
         0},
        {"one image alone on a whole second", {{t, 1}, {t + 5, 2}}, 0, 0},
        {"a copy in another order", {{t + 1, 3}, {t + 2, 1}, {t + 3, 4}, {t + 4, 2}}, 0, 1},
        {"written backwards", {{t + 1, 4}, {t + 2, 3}, {t + 3, 2}, {t + 4, 1}}, 0, 2},
    };
    for (const Case& c : cases) {
        const ImageOrderDoubt doubt = DoubtOfOrder(c.stamps);
        EXPECT_EQ(doubt.sharingSeconds, c.sharing) << c.what;
        EXPECT_EQ(doubt.againstNumbers, c.against) << c.what;
        EXPECT_EQ(doubt.Any(), c.sharing != 0 || c.against != 0) << c.what;
        EXPECT_EQ(doubt.images, c.stamps.size()) << c.what;
    }
}

}  // namespace
}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

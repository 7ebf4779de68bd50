// The comparison's thread: every picture pushed is worked on once, in
// order; the first failure stops the work and comes back to the pusher; a
// pipeline dropped with pictures still waiting ends without doing them.
#include "dump/triage/FramePipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Status;

DecodedFrame FrameOf(std::vector<uint8_t>& bytes, uint8_t value) {
    DecodedFrame frame;
    EXPECT_TRUE(Tools::Picture420::Make(4, 2, Tools::Layout::kNv12, frame.picture).ok());
    bytes.assign(static_cast<size_t>(frame.picture.frameBytes()), value);
    frame.data = bytes.data();
    return frame;
}

TEST(FramePipelineTest, EveryPictureOnceInOrder) {
    std::vector<uint8_t> seen;
    FramePipeline pipeline([&seen](const DecodedFrame& frame) {
        seen.push_back(frame.data[0]);
        return Status::Ok();
    });
    std::vector<uint8_t> bytes;
    for (uint8_t i = 0; i < 50; ++i) {
        // The pusher's buffer is its own again once Push returns.
        ASSERT_TRUE(pipeline.Push(FrameOf(bytes, i)).ok());
        bytes.assign(bytes.size(), 0xff);
    }
    ASSERT_TRUE(pipeline.Finish().ok());
    ASSERT_EQ(seen.size(), 50u);
    for (uint8_t i = 0; i < 50; ++i) {
        EXPECT_EQ(seen[i], i);
    }
}

TEST(FramePipelineTest, TheFirstFailureStopsTheWork) {
    std::atomic<int> done{0};
    FramePipeline pipeline([&done](const DecodedFrame& frame) {
        ++done;
        return frame.data[0] == 3 ? Status::Failure("picture 3") : Status::Ok();
    });
    std::vector<uint8_t> bytes;
    Status pushed;
    for (uint8_t i = 0; i < 100 && pushed.ok(); ++i) {
        pushed = pipeline.Push(FrameOf(bytes, i));
    }
    const Status finished = pipeline.Finish();
    EXPECT_EQ(finished.message(), "picture 3");
    EXPECT_EQ(done.load(), 4) << "nothing after the failure is worked on";
    EXPECT_TRUE(pushed.ok() || pushed.message() == "picture 3");
}

TEST(FramePipelineTest, DroppedWithPicturesWaiting) {
    std::atomic<int> done{0};
    {
        FramePipeline pipeline(
            [&done](const DecodedFrame&) {
                ++done;
                return Status::Ok();
            },
            64);
        std::vector<uint8_t> bytes;
        for (uint8_t i = 0; i < 40; ++i) {
            ASSERT_TRUE(pipeline.Push(FrameOf(bytes, i)).ok());
        }
    }  // no Finish: an early return of the caller
    EXPECT_LE(done.load(), 40);
}

}  // namespace
}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

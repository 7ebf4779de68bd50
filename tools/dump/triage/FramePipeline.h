// Decoded pictures handed to a thread of their own that sets each against
// the capture, so that one picture is compared while the decoder's threads
// decode the next ones: the decode alone then sets the pace. A few pictures
// wait at most, copied into buffers used again and again.
#ifndef KALVOR_TOOLS_DUMP_TRIAGE_FRAME_PIPELINE_H
#define KALVOR_TOOLS_DUMP_TRIAGE_FRAME_PIPELINE_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/Status.h"
#include "dump/triage/MediaReader.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

class FramePipeline {
public:
    using Work = std::function<Tools::Status(const DecodedFrame&)>;
    // `work` runs on the pipeline's thread, a picture at a time, in order.
    explicit FramePipeline(Work work, size_t depth = 4);
    // Stops the thread, the pictures still waiting left undone.
    ~FramePipeline();
    FramePipeline(const FramePipeline&) = delete;
    FramePipeline& operator=(const FramePipeline&) = delete;

    // A copy of `frame` for the thread; waits while `depth` pictures wait.
    // The first failure of the work, once it has failed.
    Tools::Status Push(const DecodedFrame& frame);
    // Every picture pushed done; the work's status.
    Tools::Status Finish();

private:
    struct Job {
        std::vector<uint8_t> bytes;
        Tools::Picture420 picture;
        bool keyFrame = false;
    };
    void Run();
    void Stop();

    const Work work_;
    const size_t depth_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> waiting_;
    std::vector<std::vector<uint8_t>> spare_;  // buffers of jobs done, for the next
    bool ending_ = false;
    bool failed_ = false;
    Tools::Status status_;
    std::thread thread_;
};

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_TRIAGE_FRAME_PIPELINE_H

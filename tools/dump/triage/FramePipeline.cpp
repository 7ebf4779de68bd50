/*
 * Runs a bounded queue between one pushing thread and one working thread. Push copies a picture
 * in, Run takes pictures out and works on them unlocked, and Finish drains the queue and joins the
 * thread. One mutex guards the queue, the spare buffers and the flags, and one condition variable
 * announces their changes.
 */
#include "dump/triage/FramePipeline.h"

#include <utility>

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

using Tools::Status;

FramePipeline::FramePipeline(Work work, size_t depth)
    : work_(std::move(work)), depth_(depth), thread_([this] { Run(); }) {}

FramePipeline::~FramePipeline() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failed_ = true;  // what still waits is left undone
    }
    Stop();
}

void FramePipeline::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    // Finish() may have joined the thread already when the destructor comes here.
    if (thread_.joinable()) {
        thread_.join();
    }
}

void FramePipeline::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !waiting_.empty() || ending_; });
        // After a failure the waiting pictures are dropped, not worked on; the thread itself stays
        // until ending_ is set.
        if (waiting_.empty() || failed_) {
            if (ending_) {
                return;
            }
            waiting_.clear();
            continue;
        }
        Job job = std::move(waiting_.front());
        // Taken off before the work starts, so a depth of 4 allows four waiting pictures besides
        // the one in work.
        waiting_.pop_front();
        lock.unlock();
        changed_.notify_all();
        DecodedFrame frame;
        frame.data = job.bytes.data();
        frame.picture = job.picture;
        frame.keyFrame = job.keyFrame;
        Status status = work_(frame);
        lock.lock();
        if (!status.ok() && !failed_) {
            failed_ = true;
            status_ = status;
            // A pusher waiting for room learns of it now, not never.
            changed_.notify_all();
        }
        spare_.push_back(std::move(job.bytes));
    }
}

Status FramePipeline::Push(const DecodedFrame& frame) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return waiting_.size() < depth_ || failed_; });
    if (failed_) {
        return status_;
    }
    Job job;
    if (!spare_.empty()) {
        job.bytes = std::move(spare_.back());
        spare_.pop_back();
    }
    const size_t bytes = static_cast<size_t>(frame.picture.frameBytes());
    // The copy is made outside the lock: the thread may take the next job meanwhile.
    lock.unlock();
    job.bytes.assign(frame.data, frame.data + bytes);
    job.picture = frame.picture;
    job.keyFrame = frame.keyFrame;
    lock.lock();
    // The lock was released for the copy, so the depth holds only with a single pusher.
    waiting_.push_back(std::move(job));
    lock.unlock();
    changed_.notify_all();
    return Status::Ok();
}

Status FramePipeline::Finish() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return waiting_.empty() || failed_; });
    }
    // An empty queue can still leave the last picture in work; joining the thread first lets
    // status_ include its result.
    Stop();
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

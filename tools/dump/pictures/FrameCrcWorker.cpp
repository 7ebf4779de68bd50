/*
 * Takes the CRC pair of one frame at a time on its own thread, with a reader twinned from the
 * caller's. Start sets pending_, Run clears it when the result is stored, and Start, Take and the
 * destructor all meet Run through one mutex and condition variable.
 */
#include "dump/pictures/FrameCrcWorker.h"

#include <utility>

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

FrameCrcWorker::FrameCrcWorker(const FrameReader& source, const Tools::Picture420& stored,
                               CrcArea area)
    : twinned_(source.Twin(reader_)),
      stored_(stored),
      area_(area),
      thread_(&FrameCrcWorker::Run, this) {}

FrameCrcWorker::~FrameCrcWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void FrameCrcWorker::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || pending_; });
        // pending_ is tested rather than stop_, so a frame begun before the destructor is still
        // finished.
        if (!pending_) {
            return;  // stopped with nothing in hand
        }
        const uint64_t index = index_;
        // The read and CRC run unlocked; Start cannot change the frame meanwhile, as it waits for
        // pending_ to clear.
        lock.unlock();
        uint32_t luma = 0;
        uint32_t chroma = 0;
        Tools::Status status = BufferCrc(reader_, stored_, index, area_, luma, chroma);
        lock.lock();
        status_ = std::move(status);
        luma_ = luma;
        chroma_ = chroma;
        pending_ = false;
        wake_.notify_all();
    }
}

void FrameCrcWorker::Start(uint64_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [&] { return !pending_; });
    index_ = index;
    pending_ = true;
    started_ = true;
    wake_.notify_all();
}

Tools::Status FrameCrcWorker::Take(uint32_t& luma, uint32_t& chroma) {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [&] { return !pending_; });
    started_ = false;
    luma = luma_;
    chroma = chroma_;
    return status_;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

// The CRC pair of a frame taken on a second thread while the caller takes
// the one before it: each thread reads its own frame in pieces that stay in
// its own core's cache and takes their CRC there, so a scan of a capture in
// page cache costs about half of the read and the CRC together, below the
// read alone. (A thread that only reads, handing its pieces to one that only
// takes the CRC, loses more to moving each piece between the cores than it
// gains: every byte read is written in one core's cache and read in the
// other's.)
#ifndef KALVOR_TOOLS_DUMP_PICTURES_FRAME_CRC_WORKER_H
#define KALVOR_TOOLS_DUMP_PICTURES_FRAME_CRC_WORKER_H

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "cli/Status.h"
#include "dump/pictures/FrameReader.h"
#include "dump/pictures/PaddedFrame.h"
#include "formats/Picture420.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

class FrameCrcWorker {
public:
    // A thread reading frames of `stored` from the file `source` has open
    // (through a descriptor of its own), their CRC over `area`.
    FrameCrcWorker(const FrameReader& source, const Tools::Picture420& stored, CrcArea area);
    // False when the file could not be shared (no descriptor left): the
    // caller takes every CRC itself.
    bool ok() const { return twinned_.ok(); }
    // Waits for the frame in hand, then ends the thread.
    ~FrameCrcWorker();
    FrameCrcWorker(const FrameCrcWorker&) = delete;
    FrameCrcWorker& operator=(const FrameCrcWorker&) = delete;

    // Begins the CRC of frame `index` of the file, after the one in hand
    // (whose result is dropped when it was not taken).
    void Start(uint64_t index);
    // Whether frame `index` is the one started last and not yet taken.
    bool Holds(uint64_t index) const { return started_ && index_ == index; }
    // The CRC pair of the frame started last, once it is done.
    Tools::Status Take(uint32_t& luma, uint32_t& chroma);

private:
    void Run();

    FrameReader reader_;
    const Tools::Status twinned_;
    const Tools::Picture420 stored_;
    const CrcArea area_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool started_ = false;  // a frame given and not taken (the caller's side)
    uint64_t index_ = 0;
    bool pending_ = false;  // a frame given, not yet done (guarded by mutex_)
    bool stop_ = false;
    Tools::Status status_;
    uint32_t luma_ = 0;
    uint32_t chroma_ = 0;
    std::thread thread_;  // last: started once the rest is set
};

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_PICTURES_FRAME_CRC_WORKER_H

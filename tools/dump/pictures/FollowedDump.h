// A whole-video dump read while the codec still appends to it: frames are
// taken as they become whole (a frame partly written is waited for, never
// given out), until no new frame has come for a while, the user interrupts
// (SIGINT), or the file is no longer the one being followed.
#ifndef KALVOR_TOOLS_DUMP_PICTURES_FOLLOWED_DUMP_H
#define KALVOR_TOOLS_DUMP_PICTURES_FOLLOWED_DUMP_H

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/InputFile.h"
#include "cli/Status.h"
#include "dump/pictures/Capture.h"
#include "formats/Picture420.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

class FollowedDump {
public:
    FollowedDump() = default;
    ~FollowedDump();
    FollowedDump(const FollowedDump&) = delete;
    FollowedDump& operator=(const FollowedDump&) = delete;

    // Opens the dump at `path`, whose picture comes from its name (or the
    // options): bad usage for a file that is no whole-video dump, a failure
    // when it cannot be read. It may hold no frame yet, and need not exist
    // yet: it is waited for, at most `waitSeconds` (SIGINT stops the wait
    // under InterruptStops).
    Tools::Status Open(const std::string& path, const CaptureOptions& options, double waitSeconds);
    // The pictures Read() hands on: packed, NV21 as NV12.
    const Tools::Picture420& picture() const { return picture_; }
    Tools::FileIdentity identity() const { return {device_, inode_}; }

    enum class Next { kFrame, kIdle, kInterrupted };
    // The next frame into `frame` (kFrame), once the file holds it whole;
    // kIdle after `idleSeconds` without one, kInterrupted on SIGINT. A
    // failure when the file is cut below the frames given out, removed,
    // replaced or rewritten in place: what was given out is no longer what
    // the file holds.
    Tools::Status Read(double idleSeconds, std::vector<uint8_t>& frame, Next& next);
    uint64_t FramesRead() const { return read_; }
    // Reads every frame given out again: a failure when any is no longer
    // what was given out (the file rewritten in place). For the end of a
    // follow, whose output is only as good as this says.
    Tools::Status CheckEveryFrame();
    // Bytes of a frame not yet whole at the end: the writer's current one.
    uint64_t PartBytes() const;

private:
    // The file's size, or a failure when the path no longer names the
    // file, it is cut below the frames given out, or what it holds of them
    // changed. The last frame's slices are read at every look; with
    // `waited`, one earlier frame is read whole too, in turn, so a rewrite
    // that keeps the last frame shows within as many looks as frames.
    Tools::Status Look(uint64_t& size, bool waited);
    // Slices of the last frame given out (its buffer, as the file holds
    // it), kept as it is given out and read again at each look. A file
    // truncated and written anew (to any size) is either shorter than the
    // frames given out, which the size shows, or written past them, which
    // these bytes show, unless it holds the same pictures.
    void KeepSlices(const std::vector<uint8_t>& frame);
    bool SlicesChanged() const;
    // Whether frame `index` (given out) still holds what its CRC says.
    bool FrameChanged(uint64_t index);
    Tools::Status Rewritten() const;
    static constexpr size_t kSlices = 8;
    static constexpr size_t kSliceBytes = 32;

    int fd_ = -1;
    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    Tools::Picture420 picture_;
    Tools::Picture420 stored_;     // the buffer a frame lies in
    std::vector<uint8_t> buffer_;  // a padded frame, as read
    uint64_t read_ = 0;            // frames given out
    uint64_t size_ = 0;            // the file's size at the last look
    std::vector<uint8_t> slices_;
    std::vector<uint32_t> crcs_;  // of each frame given out, as the file held it
    uint64_t nextCheck_ = 0;      // the frame the next look that waited reads whole
    std::vector<uint8_t> check_;  // a frame read again
};

// Stops a follow at SIGINT instead of ending the process, so the output
// ends after a whole frame; the previous handling comes back when it goes.
class InterruptStops {
public:
    InterruptStops();
    ~InterruptStops();
    InterruptStops(const InterruptStops&) = delete;
    InterruptStops& operator=(const InterruptStops&) = delete;
    static bool Interrupted();

private:
    struct sigaction previous_;
};

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_PICTURES_FOLLOWED_DUMP_H

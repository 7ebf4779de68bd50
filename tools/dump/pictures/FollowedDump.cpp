/*
 * Hands out the frames of a dump that is still growing, and keeps checking that those already
 * given out are still what the file holds. Open waits for the path, opens it and settles stored_,
 * the buffer one frame fills, and picture_, what the caller gets. Read then polls through Look and
 * takes the frame at read_ times the buffer's bytes once the size covers it. Each frame taken
 * leaves a CRC and a few slices, which later looks and CheckEveryFrame compare with the file. Open
 * must succeed before the first Read, and SIGINT ends the waits while an InterruptStops is alive.
 */
#include "dump/pictures/FollowedDump.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "cli/InputFile.h"
#include "cli/TerminalText.h"
#include "dump/pictures/LayoutResolver.h"
#include "formats/DumpName.h"
#include "formats/PlaneCrc.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Status;

// One flag for the whole process, of the type a signal handler may portably write; volatile makes
// the polling loops load it afresh each time.
volatile sig_atomic_t interrupted = 0;

void OnInterrupt(int) {
    interrupted = 1;
}

// How often the file is looked at while no frame is whole: often enough for
// a viewer to run smoothly, rare enough to cost nothing.
constexpr long kLookNanoseconds = 20 * 1000 * 1000;

// Waits, as tail -F does, for a dump the codec has not made yet (the switch
// not flipped yet) to appear, at most `seconds`, saying so on a terminal.
// Anything other than a missing file is left for the open to report.
Status WaitToAppear(const std::string& path, double seconds) {
    struct stat st;
    // Looked at once before anything is printed, so a dump already there is opened without a
    // message.
    if (stat(path.c_str(), &st) == 0 || errno != ENOENT) {
        return Status::Ok();
    }
    const std::string shown = Tools::TerminalText(path);
    if (isatty(STDERR_FILENO) != 0) {
        std::fprintf(stderr, "kalvor-dump: waiting for %s to appear (at most %g s)\n",
                     shown.c_str(), seconds);
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    for (;;) {
        if (InterruptStops::Interrupted()) {
            return Status::Failure(shown + ": not there yet when interrupted");
        }
        if (stat(path.c_str(), &st) == 0 || errno != ENOENT) {
            return Status::Ok();
        }
        const double left = seconds - std::chrono::duration<double>(Clock::now() - start).count();
        if (left <= 0) {
            char limit[32];
            std::snprintf(limit, sizeof(limit), "%g", seconds);
            return Status::Failure(shown + ": did not appear within " + limit + " s");
        }
        struct timespec pause = {0, kLookNanoseconds};
        // The last pause shrinks to the time left: with 0.005 s to go it sleeps 5,000,000 ns
        // instead of the full 20,000,000, so the limit is not overshot by a whole pause.
        if (left * 1e9 < static_cast<double>(kLookNanoseconds)) {
            pause.tv_nsec = static_cast<long>(left * 1e9);
        }
        nanosleep(&pause, nullptr);  // SIGINT cuts it short
    }
}

}  // namespace

InterruptStops::InterruptStops() {
    // Cleared before the handler goes in, so an interrupt that ended an earlier follow does not
    // end this one at once.
    interrupted = 0;
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // A write to a full pipe goes on to its end: the frame stays whole.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previous_);
    // A follow started in the background of a script ignores SIGINT, as
    // the shell meant; Ctrl-C is for the foreground.
    if (previous_.sa_handler == SIG_IGN) {
        sigaction(SIGINT, &previous_, nullptr);
    }
}

InterruptStops::~InterruptStops() {
    sigaction(SIGINT, &previous_, nullptr);
}

bool InterruptStops::Interrupted() {
    return interrupted != 0;
}

FollowedDump::~FollowedDump() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

Status FollowedDump::Open(const std::string& path, const CaptureOptions& options,
                          double waitSeconds) {
    path_ = path;
    const std::string shown = Tools::TerminalText(path);
    Tools::DumpName name;
    // The name and the options are judged before the wait, so bad usage is reported at once and
    // not after waitSeconds.
    const bool named = Tools::ParseDumpName(Tools::BaseName(path), name);
    if (named && name.kind != Tools::DumpKind::kWholeVideo) {
        return Status::Usage(shown + ": not a whole-video dump; --follow reads a file the codec " +
                             "appends pictures to");
    }
    if (!named && !options.hasSize) {
        return Status::Usage(shown + ": the name carries no picture size; give --size WxH");
    }
    if (Status status = WaitToAppear(path, waitSeconds); !status.ok()) {
        return status;
    }
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return Status::Usage(shown + ": a directory; --follow reads one whole-video dump");
    }
    Tools::FileIdentity identity;
    if (Status status = Tools::OpenRegularFile(path, fd_, size_, identity); !status.ok()) {
        return status;
    }
    // Taken from the file as opened; Look holds the path against this pair to notice that another
    // file has taken its place.
    device_ = identity.device;
    inode_ = identity.inode;
    // A format given in the options wins, then the guess from a name that parsed and the size so
    // far, then NV12.
    const Tools::Layout layout = options.hasFormat ? options.layout
                                 : named           ? Tools::GuessLayout(name, size_)
                                                   : Tools::Layout::kNv12;
    Tools::Picture420 picture;
    Status made =
        Tools::Picture420::Make(options.hasSize ? options.width : name.width,
                                options.hasSize ? options.height : name.height, layout, picture);
    if (!made.ok()) {
        return Status::Failure(shown + ": " + made.message());
    }
    // What the file holds so far tells its buffer, as for a finished dump;
    // a frame being written at this moment may hide it (--stride pins it).
    LayoutQuestion question;
    question.paths = {path};
    question.bytes = size_;
    question.picture = picture;
    CrcLogs logs;
    // The log is sought in the dump's directory: "a/b.yuv" gives "a", a bare "b.yuv" gives ".",
    // and "/b.yuv" gives an empty string, to which CrcLogOf adds the slash that makes it the root.
    const size_t slash = path.find_last_of('/');
    const CrcLogRef log(
        &logs, CrcLogOf(options.crcLog,
                        slash == std::string::npos ? std::string(".") : path.substr(0, slash)));
    LayoutDecision decision;
    if (Status resolved = ResolveLayout(question, options, log, decision); !resolved.ok()) {
        return resolved;
    }
    // With stopOnDoubt unset, a doubtful decision goes on with the chosen buffer, and its note is
    // printed below.
    if (decision.by == LayoutDecision::By::kDoubt && options.stopOnDoubt) {
        return DoubtAsUsage(question, decision);
    }
    if (!decision.note.empty()) {
        SayNote(stderr, {decision.warning, decision.note});
    }
    // stored_ sets the step from frame to frame in the file, padding included; picture_ sizes what
    // Read gives the caller. File offsets must come from stored_.
    stored_ = decision.chosen.buffer;
    picture_ = VisiblePicture(stored_);
    return Status::Ok();
}

Status FollowedDump::Rewritten() const {
    return Status::Failure(Tools::TerminalText(path_) + ": rewritten while followed, after " +
                           std::to_string(read_) + " frames: stopped");
}

Status FollowedDump::Look(uint64_t& size, bool waited) {
    const std::string shown = Tools::TerminalText(path_);
    struct stat now;
    // stat asks what the path names now, while fstat below asks about the file held open. Both are
    // needed: after a rename or removal the descriptor still reads the old file without any error.
    if (stat(path_.c_str(), &now) != 0) {
        return Status::Failure(shown + ": " + std::strerror(errno) + " while followed, after " +
                               std::to_string(read_) + " frames: stopped");
    }
    if (now.st_dev != device_ || now.st_ino != inode_) {
        return Status::Failure(shown + ": replaced by another file while followed, after " +
                               std::to_string(read_) + " frames: stopped");
    }
    struct stat open;
    if (fstat(fd_, &open) != 0) {
        return Status::Failure(shown + ": " + std::strerror(errno));
    }
    size = static_cast<uint64_t>(open.st_size);
    // With buffers of 1000 bytes and 3 frames read, 2999 bytes is a failure and 3000 passes: a
    // partial frame past those given out may come and go.
    if (size < read_ * stored_.bufferBytes()) {
        return Status::Failure(shown + ": cut to " + std::to_string(size) + " bytes, below the " +
                               std::to_string(read_) + " frames read: stopped");
    }
    if (SlicesChanged()) {
        return Rewritten();
    }
    if (waited && read_ > 1) {
        // Goes round the frames before the last: with 4 read the remainder is by 3, so indexes 0,
        // 1, 2 and then 0 again. The test for more than one frame also keeps the divisor from
        // being zero.
        nextCheck_ = nextCheck_ % (read_ - 1);  // the last frame's slices are read anyway
        if (FrameChanged(nextCheck_++)) {
            return Rewritten();
        }
    }
    return Status::Ok();
}

// Reads the frame into check_, apart from the buffers Read fills, and compares the CRC of the
// whole buffer, padding included, as KeepSlices took it. The index must be below read_, since
// crcs_ has one entry for each frame given out.
bool FollowedDump::FrameChanged(uint64_t index) {
    const uint64_t frameBytes = stored_.bufferBytes();
    check_.resize(static_cast<size_t>(frameBytes));
    uint64_t done = 0;
    while (done < frameBytes) {
        const ssize_t n = pread(fd_, check_.data() + done, static_cast<size_t>(frameBytes - done),
                                static_cast<off_t>(index * frameBytes + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;  // cut meanwhile, which the size names at the next look
        }
        done += static_cast<uint64_t>(n);
    }
    return Tools::PlaneCrc32(check_.data(), frameBytes) != crcs_[index];
}

Status FollowedDump::CheckEveryFrame() {
    // The first look settles that the path still names this file and that it is long enough,
    // before the cost of reading every frame again.
    uint64_t size = 0;
    if (Status status = Look(size, false); !status.ok()) {
        return status;
    }
    for (uint64_t index = 0; index < read_; ++index) {
        if (FrameChanged(index)) {
            return Rewritten();
        }
    }
    // Cut while it was read again: the frames read are no longer there.
    return Look(size, false);
}

// Takes the frame as the file holds it, not unpadded, because both checks compare raw file bytes.
// The CRCs pile up, one a frame, while the slices are replaced, so they describe the last frame
// alone.
void FollowedDump::KeepSlices(const std::vector<uint8_t>& frame) {
    const uint64_t frameBytes = stored_.bufferBytes();
    crcs_.push_back(Tools::PlaneCrc32(frame.data(), frameBytes));
    slices_.clear();
    for (size_t k = 0; k < kSlices; ++k) {
        // Spreads the slices evenly: a buffer of 3,110,400 bytes has them 388,800 apart, the last
        // at 2,721,600. In a tiny buffer the length is clipped at its end: of 96 bytes, the last
        // slice starts at 84 and has 12.
        const uint64_t at = frameBytes * k / kSlices;
        const size_t length = static_cast<size_t>(std::min<uint64_t>(kSliceBytes, frameBytes - at));
        slices_.insert(slices_.end(), frame.begin() + static_cast<ptrdiff_t>(at),
                       frame.begin() + static_cast<ptrdiff_t>(at + length));
    }
}

bool FollowedDump::SlicesChanged() const {
    if (read_ == 0) {
        return false;
    }
    const uint64_t frameBytes = stored_.bufferBytes();
    // The slices belong to the last frame given out, hence read_ - 1; with nothing read this would
    // wrap round, which the return above prevents.
    const uint64_t frameAt = (read_ - 1) * frameBytes;
    uint8_t now[kSliceBytes];
    size_t kept = 0;
    for (size_t k = 0; k < kSlices; ++k) {
        // Offsets and lengths must be worked out exactly as in KeepSlices, because slices_ holds
        // the bytes end to end with no record of where each began.
        const uint64_t at = frameBytes * k / kSlices;
        const size_t length = static_cast<size_t>(std::min<uint64_t>(kSliceBytes, frameBytes - at));
        ssize_t n;
        do {
            n = pread(fd_, now, length, static_cast<off_t>(frameAt + at));
        } while (n < 0 && errno == EINTR);
        // A short read is a file cut meanwhile, which the next look names.
        if (n == static_cast<ssize_t>(length) &&
            std::memcmp(now, slices_.data() + kept, length) != 0) {
            return true;
        }
        kept += length;
    }
    return false;
}

// Looks, takes one whole frame if there is one, and otherwise sleeps briefly and looks again. The
// idle time counts from this call, so it starts anew for each frame, and with idleSeconds 0 the
// file is looked at once.
Status FollowedDump::Read(double idleSeconds, std::vector<uint8_t>& frame, Next& next) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const uint64_t frameBytes = stored_.bufferBytes();
    const bool asIs = ReadAsIs(stored_);
    // `again` is false on the first pass, so while frames are ready Look skips reading an earlier
    // one whole; that cost falls on passes that follow a pause.
    for (bool again = false;; again = true) {
        if (InterruptStops::Interrupted()) {
            next = Next::kInterrupted;
            return Status::Ok();
        }
        if (Status status = Look(size_, again); !status.ok()) {
            return status;
        }
        // A frame the writer cut back (a full disk) shrinks the file to a
        // whole number of frames again: only a whole frame is taken.
        if (size_ >= (read_ + 1) * frameBytes) {
            // A buffer that needs no change is read straight into the caller's vector; otherwise
            // it lands in buffer_ and is unpadded from there.
            std::vector<uint8_t>& in = asIs ? frame : buffer_;
            in.resize(static_cast<size_t>(frameBytes));
            uint64_t done = 0;
            while (done < frameBytes) {
                const ssize_t n = pread(fd_, in.data() + done, frameBytes - done,
                                        static_cast<off_t>(read_ * frameBytes + done));
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    // Cut meanwhile: the next look says how.
                    if (Status status = Look(size_, false); !status.ok()) {
                        return status;
                    }
                    return Status::Failure(Tools::TerminalText(path_) + ": " +
                                           (n < 0 ? std::strerror(errno) : "shorter than it was"));
                }
                done += static_cast<uint64_t>(n);
            }
            if (!asIs) {
                frame.resize(static_cast<size_t>(picture_.frameBytes()));
                UnpadFrame(buffer_.data(), stored_, frame.data());
            }
            // The count and the kept bytes must move together before the next Look: SlicesChanged
            // finds its frame from read_, and crcs_ must have read_ entries. A frame that failed
            // to read changes neither.
            ++read_;
            KeepSlices(in);
            next = Next::kFrame;
            return Status::Ok();
        }
        const double waited = std::chrono::duration<double>(Clock::now() - start).count();
        if (waited >= idleSeconds) {
            next = Next::kIdle;
            return Status::Ok();
        }
        const double left = idleSeconds - waited;
        struct timespec pause = {0, kLookNanoseconds};
        if (left * 1e9 < static_cast<double>(kLookNanoseconds)) {
            pause.tv_nsec = static_cast<long>(left * 1e9);
        }
        nanosleep(&pause, nullptr);  // SIGINT cuts it short
    }
}

uint64_t FollowedDump::PartBytes() const {
    // The remainder leaves out whole frames not yet read, as after an interrupt: with buffers of
    // 1000 bytes, 2 frames read and a size of 3500, 1500 bytes lie beyond and 500 are the part.
    const uint64_t whole = read_ * stored_.bufferBytes();
    return size_ > whole ? (size_ - whole) % stored_.bufferBytes() : 0;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

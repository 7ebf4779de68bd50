// One side of a comparison: a YUV4MPEG2 file, or a picture capture (a dump,
// images, a raw file); the opening of a reference beside it; and compare's
// PSNR of one frame of two sides.
#ifndef KALVOR_TOOLS_DUMP_CHECKS_COMPARE_SOURCE_H
#define KALVOR_TOOLS_DUMP_CHECKS_COMPARE_SOURCE_H

#include <cstdint>
#include <string>
#include <vector>

#include "cli/Status.h"
#include "dump/checks/Compare.h"
#include "dump/pictures/Capture.h"
#include "dump/pictures/Y4m.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

// Frames are compared a piece at a time: pieces that stay in the core's
// cache between the read and the sums, where whole frames (12 MB for two
// 10-bit 1080p ones) would go out to memory and back.
constexpr uint64_t kPieceSamples = 64 * 1024;

class CompareSource {
public:
    // One path ending in .y4m is read as YUV4MPEG2; anything else as a
    // capture.
    Tools::Status Open(const std::vector<std::string>& paths, const CaptureOptions& options);
    // Reads `capture`, opened already (and kept open by the caller for as
    // long as this source is used), so that a command that checks it too
    // opens and decides it once.
    void Wrap(Capture& capture);
    // The frames from StartAt's on: a reference whose first frames come
    // before the capture's first is read as if it began where the capture
    // does.
    uint64_t Frames() const { return AllFrames() - first_; }
    uint64_t AllFrames() const { return y4m_ ? y4mReader_.Frames() : Cap().Frames(); }
    // Frame `first` of the files is frame 0 from now on (at most AllFrames()).
    void StartAt(uint64_t first) { first_ = first; }
    // The files' number of frame 0, for captions.
    uint64_t FirstFrame() const { return first_; }
    // A YUV4MPEG2 file's frame rate as its header gives it ("25:1"); empty
    // for a dump, which carries none.
    std::string Rate() const { return y4m_ ? y4mReader_.rate() : std::string(); }
    const Tools::Picture420& Picture() const {
        return y4m_ ? y4mReader_.picture() : Cap().picture();
    }
    // The layout the files hold (NV21 stays NV21; Picture() hands on NV12).
    Tools::Layout StoredLayout() const {
        return y4m_ ? y4mReader_.picture().layout() : Cap().stored().layout();
    }
    uint32_t Bits() const { return y4m_ ? y4mReader_.bits() : Cap().picture().bitDepth(); }
    bool IsY4m() const { return y4m_; }
    // "WxH N-bit", as messages show it.
    std::string Describe() const;
    // What opening it had to say (its buffer, a cut frame; a .y4m's cut
    // frame), said as it opened unless its options keep it for the caller.
    std::vector<CaptureNote> Said() const { return y4m_ ? y4mSaid_ : Cap().Said(); }
    // The files it reads, for refusing to write over one.
    std::vector<Tools::FileIdentity> Inputs() const {
        return y4m_ ? std::vector<Tools::FileIdentity>{y4mReader_.Identity()} : Cap().Inputs();
    }

    // Reads samples [first, first + count) of frame `index`'s luma, or of
    // both of its chroma planes, `count` at most kPieceSamples; `part` then
    // points into this source's buffer until the next read, and is compared
    // as it lies (interleaved chroma stays interleaved).
    Tools::Status ReadPart(uint64_t index, bool chroma, uint64_t first, uint64_t count,
                           FramePlanes& part);
    // Reads the whole of frame `index` as planar samples, for the commands
    // that show a frame rather than sum it.
    Tools::Status Read(uint64_t index, PlanarFrame& frame);

private:
    const Capture& Cap() const { return wrapped_ != nullptr ? *wrapped_ : capture_; }
    Capture& Cap() { return wrapped_ != nullptr ? *wrapped_ : capture_; }
    void SetShape();
    Tools::Status ReadBytes(uint64_t index, uint64_t offset, uint8_t* out, uint64_t length);

    bool y4m_ = false;
    Y4mReader y4mReader_;
    std::vector<CaptureNote> y4mSaid_;
    Capture capture_;
    Capture* wrapped_ = nullptr;  // a capture opened by the caller, in place of capture_
    uint64_t first_ = 0;          // the files' frame that is frame 0
    FramePlanes shape_;           // the layout of a part, without its samples
    std::vector<uint8_t> buffer_;
    std::vector<uint8_t> raw_;
    std::vector<uint8_t> scratch_;
};

// PSNR of frame `index` of `b` against `a`, a piece at a time.
Tools::Status CompareFrame(CompareSource& a, CompareSource& b, uint64_t index, PlanePsnr& psnr);
// PSNR of frame `bIndex` of `b` against frame `aIndex` of `a`.
Tools::Status CompareFrames(CompareSource& a, uint64_t aIndex, CompareSource& b, uint64_t bIndex,
                            PlanePsnr& psnr);

// Opens `path` as the reference of `a`. A .y4m file is read from its
// header, whatever `options` say. A raw reference takes the
// size and layout `options` give (--ref-size, --ref-format), else its
// name's, else A's: A's picture size and, for a capture, its layout.
Tools::Status OpenReference(const std::string& path, const CaptureOptions& options,
                            const CompareSource& a, CompareSource& b);

// A failure naming both when the two differ in size or depth.
Tools::Status SameGeometry(const CompareSource& a, const CompareSource& b);

// Sample `index` of `frame` counted over its planes one after the other.
inline uint32_t PlanarSample(const PlanarFrame& frame, uint64_t index) {
    if (frame.bits <= 8) {
        return frame.samples[index];
    }
    return frame.samples[2 * index] | (uint32_t{frame.samples[2 * index + 1]} << 8);
}

// `frame` back in the dump layout of its depth (8-bit I420, or P010 with
// the ten bits at the top of each word), for the conversions that read
// dumps.
void ToDumpLayout(const PlanarFrame& frame, std::vector<uint8_t>& dumped,
                  Tools::Picture420& picture);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_CHECKS_COMPARE_SOURCE_H

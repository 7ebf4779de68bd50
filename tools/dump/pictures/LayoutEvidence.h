// The evidence a capture's buffer is decided from: the buffers its
// picture may lie in, each read on sampled frames, set against the CRC log
// and measured as a picture. Bounded: at most kFirstSampled plus a spread
// of frames a buffer, whatever the file's length.
#ifndef KALVOR_TOOLS_DUMP_PICTURES_LAYOUT_EVIDENCE_H
#define KALVOR_TOOLS_DUMP_PICTURES_LAYOUT_EVIDENCE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/InputFile.h"
#include "cli/Status.h"
#include "cli/TerminalText.h"
#include "dump/pictures/CrcLogs.h"
#include "dump/pictures/FrameReader.h"
#include "dump/pictures/PaddedFrame.h"
#include "formats/Picture420.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

struct LayoutQuestion {
    // The files whose frames lie in the buffer asked for: one whole-video
    // dump, or the images of one capture that share a size, in capture order.
    std::vector<std::string> paths;
    uint64_t bytes = 0;  // each file's size
    bool wholeVideo = true;
    // The visible picture its name or the command line gives; `layoutKnown`
    // false when nothing says whether it is 8 or 10 bits (an image's name).
    Tools::Picture420 picture;
    bool layoutKnown = true;
    Tools::FinalLink link = Tools::FinalLink::kFollow;
};

// One way of reading the files.
struct LayoutReading {
    Tools::Picture420 buffer;
    uint64_t frames = 0;    // whole frames in a file
    uint64_t leftover = 0;  // bytes after them: a frame cut short
    uint64_t sampled = 0;   // frames set against the CRC log
    uint64_t inLog = 0;     // of them, those whose pair the log holds
    double measure = -1;    // how far from a picture (PictureMeasure.h); -1: not measured
};

// The first frames, where a capture begins, and some spread through the
// file, so that a few altered frames or a first run the log does not hold
// leave the majority standing.
constexpr uint64_t kFirstSampled = 4;
constexpr uint64_t kSpreadSampled = 4;
// Where readings tie (a black intro reads alike in any buffer), more of the
// file is sampled before the pictures are asked.
constexpr uint64_t kSpreadOnTie = 28;

// Frame `i` of the question's files read in one buffer: of the one dump, or
// image `i` (each one frame).
class Sampler {
public:
    explicit Sampler(const LayoutQuestion& question) : question_(question) {}

    uint64_t Frames(const LayoutReading& reading) const {
        return question_.wholeVideo ? reading.frames : question_.paths.size();
    }
    Tools::Status Crc(const Tools::Picture420& buffer, uint64_t i, CrcArea area, FrameCrc& crc) {
        uint64_t inFile = 0;
        if (Tools::Status status = Position(buffer, i, inFile); !status.ok()) {
            return status;
        }
        return BufferCrc(reader_, buffer, inFile, area, crc.luma, crc.chroma);
    }
    // The visible picture of frame `i`, packed.
    Tools::Status Visible(const Tools::Picture420& buffer, uint64_t i, std::vector<uint8_t>& out) {
        uint64_t inFile = 0;
        if (Tools::Status status = Position(buffer, i, inFile); !status.ok()) {
            return status;
        }
        if (Tools::Status status = reader_.Read(inFile, raw_); !status.ok()) {
            return status;
        }
        out.resize(static_cast<size_t>(buffer.frameBytes()));
        UnpadFrame(raw_.data(), buffer, out.data());
        return Tools::Status::Ok();
    }

private:
    Tools::Status Position(const Tools::Picture420& buffer, uint64_t i, uint64_t& inFile) {
        const size_t file = question_.wholeVideo ? 0 : static_cast<size_t>(i);
        if (open_ != file) {
            open_ = SIZE_MAX;
            if (Tools::Status status = reader_.Open(question_.paths[file], question_.link);
                !status.ok()) {
                return status;
            }
            open_ = file;
        }
        reader_.SetPicture(buffer);
        inFile = question_.wholeVideo ? i : 0;
        if (inFile >= reader_.Frames()) {
            return Tools::Status::Failure(Tools::TerminalText(question_.paths[file]) +
                                          ": shorter than it was");
        }
        return Tools::Status::Ok();
    }

    const LayoutQuestion& question_;
    FrameReader reader_;
    size_t open_ = SIZE_MAX;
    std::vector<uint8_t> raw_;
};

// Sets the sampled frames of `reading` (the `first` ones and `spread` more
// through the file) against `log`: how many of them it holds, each picture
// once (a run of repeated pictures, a black intro, is one piece of
// evidence that any buffer of the same rows may read alike).
void ScoreInLog(Sampler& sampler, const HeldCrcLog& log, CrcArea area, uint64_t spread,
                LayoutReading& reading, uint64_t first = kFirstSampled);

// Measures `reading` as a picture (PictureMeasure.h) on frames 0 and 1 and
// two in the middle: its rows, and with `betweenFrames` the frames after
// them, set against each other only where every reading weighed has two.
void Measure(Sampler& sampler, bool betweenFrames, LayoutReading& reading);

// The whole frames and the bytes left over of the question's files read
// in `buffer`.
LayoutReading ReadingOf(const Tools::Picture420& buffer, const LayoutQuestion& question);

// Every buffer the picture may lie in, packed first: for an image whose
// name does not say its depth, in 8 and in 10 bits.
std::vector<Tools::Picture420> BuffersOf(const LayoutQuestion& question);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_PICTURES_LAYOUT_EVIDENCE_H

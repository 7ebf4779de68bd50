/*
 * Lists the buffers a picture may lie in, works out how many frames each makes of a file, and
 * scores such a reading against the CRC log or as a picture. BuffersOf and ReadingOf go by sizes
 * alone; ScoreInLog and Measure read frames through the caller's Sampler and write into the
 * reading passed in. A failed read shortens the sample and is not reported.
 */
#include "dump/pictures/LayoutEvidence.h"

#include <algorithm>
#include <unordered_set>

#include "dump/pictures/PictureMeasure.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Layout;
using Tools::Picture420;
using Tools::Status;

// Ascending and without repeats, so comparing with the last entry is enough. For 10 frames, first
// 4 and spread 4, the spread lands on 2, 4, 6 and 8, and 2 is dropped as already taken.
std::vector<uint64_t> SampledFrames(uint64_t frames, uint64_t first, uint64_t spread) {
    std::vector<uint64_t> at;
    for (uint64_t i = 0; i < std::min(first, frames); ++i) {
        at.push_back(i);
    }
    for (uint64_t k = 1; k <= spread; ++k) {
        const uint64_t i = frames * k / (spread + 1);
        if (i >= first && i < frames && (at.empty() || at.back() != i)) {
            at.push_back(i);
        }
    }
    return at;
}

}  // namespace

void ScoreInLog(Sampler& sampler, const HeldCrcLog& log, CrcArea area, uint64_t spread,
                LayoutReading& reading, uint64_t first) {
    // Counts restart, so scoring a reading again on a wider spread replaces the old score.
    reading.sampled = 0;
    reading.inLog = 0;
    std::unordered_set<uint64_t> seen;
    for (uint64_t i : SampledFrames(sampler.Frames(reading), first, spread)) {
        FrameCrc crc;
        if (!sampler.Crc(reading.buffer, i, area, crc).ok()) {
            return;
        }
        ++reading.sampled;
        if (log.Holds(crc) && seen.insert(CrcKey(crc)).second) {
            ++reading.inLog;
        }
    }
}

void Measure(Sampler& sampler, bool betweenFrames, LayoutReading& reading) {
    const uint64_t frames = sampler.Frames(reading);
    std::vector<uint64_t> starts = {0};
    // Below 4 frames the middle is frame 0 or 1, which the first start covers.
    if (frames / 2 > 1) {
        starts.push_back(frames / 2);
    }
    double rows = 0;
    double between = 0;
    uint64_t measured = 0;
    uint64_t pairs = 0;
    std::vector<uint8_t> first;
    std::vector<uint8_t> second;
    for (uint64_t start : starts) {
        if (!sampler.Visible(reading.buffer, start, first).ok()) {
            break;
        }
        const Picture420 visible = VisiblePicture(reading.buffer);
        rows += RowSteps(first.data(), visible);
        ++measured;
        if (betweenFrames && start + 1 < frames &&
            sampler.Visible(reading.buffer, start + 1, second).ok()) {
            between += FrameStep(first.data(), second.data(), visible);
            ++pairs;
        }
    }
    // A lower sum is a better picture; a reading with no frame read gets 1e9 so that it ranks as a
    // poor one.
    reading.measure = (measured == 0 ? 1e9 : rows / static_cast<double>(measured)) +
                      (pairs == 0 ? 0 : between / static_cast<double>(pairs));
}

LayoutReading ReadingOf(const Picture420& buffer, const LayoutQuestion& question) {
    LayoutReading reading;
    reading.buffer = buffer;
    const uint64_t frame = buffer.bufferBytes();
    if (question.wholeVideo) {
        reading.frames = question.bytes / frame;
        reading.leftover = question.bytes % frame;
    } else {
        // An image file holds one frame at most: 30000 bytes in a 12288-byte buffer are 1 frame
        // and 17712 left over, where a dump has 2 and 5424.
        reading.frames = question.bytes >= frame ? 1 : 0;
        reading.leftover = question.bytes - (question.bytes >= frame ? frame : 0);
    }
    return reading;
}

std::vector<Picture420> BuffersOf(const LayoutQuestion& question) {
    std::vector<Picture420> layouts = {question.picture};
    if (!question.layoutKnown) {
        for (Layout other : {Layout::kNv12, Layout::kP010}) {
            Picture420 deep;
            if (other != question.picture.layout() &&
                Picture420::Make(question.picture.width(), question.picture.height(), other, deep)
                    .ok()) {
                layouts.push_back(deep);
            }
        }
    }
    std::vector<Picture420> buffers;
    for (const Picture420& layout : layouts) {
        buffers.push_back(layout);
        for (const Picture420& padded : Tools::Paddings(layout)) {
            buffers.push_back(padded);
        }
    }
    return buffers;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

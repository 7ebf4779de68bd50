#include "dump/pictures/BufferChoice.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "cli/InputFile.h"
#include "cli/TerminalText.h"
#include "dump/pictures/FrameReader.h"
#include "dump/pictures/PaddedFrame.h"
#include "formats/CrcLog.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Layout;
using Tools::LayoutName;
using Tools::Picture420;
using Tools::Status;
using Tools::TerminalText;

// The first frames of a file are enough to tell: a wrong stride gives
// CRCs no decoder logged.
constexpr uint64_t kFramesTried = 4;

std::string PinText(const Picture420& buffer, bool layoutKnown) {
    std::string text = "--stride " + std::to_string(buffer.stride()) + " --plane-height " +
                       std::to_string(buffer.planeHeight());
    if (!layoutKnown) {
        text += std::string(" --format ") + LayoutName(buffer.layout());
    }
    return text;
}

std::string BufferDescription(const Picture420& buffer, bool layoutKnown) {
    return (layoutKnown ? std::string() : std::string(LayoutName(buffer.layout())) + ", ") +
           buffer.BufferText() + " (" + std::to_string(buffer.bufferBytes()) + " bytes a frame)";
}

// How many of the first frames read as `buffer` have a CRC pair of `logged`.
uint64_t FramesInLog(const std::string& path, const Picture420& buffer,
                     const std::unordered_set<uint64_t>& logged) {
    FrameReader reader;
    if (!reader.Open(path).ok()) {
        return 0;
    }
    reader.SetPicture(buffer);
    std::vector<uint8_t> piece;
    uint64_t found = 0;
    for (uint64_t i = 0; i < std::min(kFramesTried, reader.Frames()); ++i) {
        uint32_t luma = 0;
        uint32_t chroma = 0;
        if (!BufferCrc(reader, buffer, i, CrcArea::kVisible, piece, luma, chroma).ok()) {
            return found;
        }
        found += logged.count((uint64_t{luma} << 32) | chroma);
    }
    return found;
}

// The paddings the CRC log bears out: those whose first frames are in it
// most often, or all of them when the log is missing or bears out none.
std::vector<Picture420> AskTheLog(const std::string& path, const std::string& logPath,
                                  const std::vector<Picture420>& candidates, bool& decided) {
    decided = false;
    std::vector<LogFrame> log;
    uint64_t ignored = 0;
    if (logPath.empty() || !ReadCrcLog(logPath, log, ignored).ok() || log.empty()) {
        return candidates;
    }
    std::unordered_set<uint64_t> logged;
    for (const LogFrame& frame : log) {
        logged.insert((uint64_t{frame.crc.luma} << 32) | frame.crc.chroma);
    }
    std::vector<uint64_t> counts;
    for (const Picture420& candidate : candidates) {
        counts.push_back(FramesInLog(path, candidate, logged));
    }
    const uint64_t most = *std::max_element(counts.begin(), counts.end());
    if (most == 0) {
        return candidates;
    }
    std::vector<Picture420> kept;
    for (size_t k = 0; k < candidates.size(); ++k) {
        if (counts[k] == most) {
            kept.push_back(candidates[k]);
        }
    }
    decided = kept.size() == 1;
    return kept;
}

// For a whole-video file that is a whole number of packed frames: the one
// padding that explains its size whose first frames are all in the log at
// `logPath`, when none of the packed reading's first frames is.
bool PaddingTheLogBearsOut(const std::string& path, const std::string& logPath,
                           const Picture420& picture, uint64_t bytes, Picture420& padded) {
    const std::vector<Picture420> candidates = Tools::PaddingsFor(picture, bytes, true);
    std::vector<LogFrame> log;
    uint64_t ignored = 0;
    if (candidates.empty() || logPath.empty() || !ReadCrcLog(logPath, log, ignored).ok() ||
        log.empty()) {
        return false;
    }
    std::unordered_set<uint64_t> logged;
    for (const LogFrame& frame : log) {
        logged.insert((uint64_t{frame.crc.luma} << 32) | frame.crc.chroma);
    }
    if (FramesInLog(path, picture, logged) != 0) {
        return false;
    }
    size_t whole = 0;
    for (const Picture420& candidate : candidates) {
        const uint64_t tried = std::min(kFramesTried, bytes / candidate.bufferBytes());
        if (FramesInLog(path, candidate, logged) == tried) {
            padded = candidate;
            ++whole;
        }
    }
    return whole == 1;
}

}  // namespace

Status ChooseBuffer(const BufferQuestion& question, const CaptureOptions& options,
                    const std::string& logBeside, Picture420& stored, std::string& note) {
    const Picture420& picture = question.picture;
    note.clear();
    if (options.hasStride || options.hasPlaneHeight) {
        const uint64_t stride = options.hasStride ? options.stride : picture.lumaRowBytes();
        const uint64_t rows = options.hasPlaneHeight ? options.planeHeight : picture.height();
        Status padded = Picture420::Pad(picture, stride, rows, stored);
        return padded.ok() ? padded : Status::Usage("--stride/--plane-height: " + padded.message());
    }
    const uint64_t packed = picture.frameBytes();
    const bool fits = question.wholeVideo ? question.bytes % packed == 0 : question.bytes == packed;
    stored = picture;
    const std::string& logPath = options.crcLog.empty() ? logBeside : options.crcLog;
    if (fits) {
        if (!question.wholeVideo) {
            return Status::Ok();
        }
        // Padded frames can add up to a whole number of packed ones too
        // (64x48 in 64x64 buffers: every third frame), which read packed
        // give no CRC the decoder logged. A padding is taken only when the
        // log bears it out whole and the packed reading not at all: repeated
        // pictures (a black intro) read alike in any buffer, and must not
        // move a packed capture that has some of its frames in the log.
        Picture420 padded;
        if (PaddingTheLogBearsOut(question.path, logPath, picture, question.bytes, padded)) {
            stored = padded;
            note = TerminalText(question.path) + ": " + std::to_string(question.bytes) +
                   " bytes, a whole number of packed " + picture.SizeText() + " " +
                   LayoutName(picture.layout()) + " frames of " + std::to_string(packed) +
                   " bytes, but the CRC log bears out a padded buffer: read as " +
                   BufferDescription(stored, question.layoutKnown) + "; " +
                   PinText(stored, question.layoutKnown) + " pins it";
        }
        return Status::Ok();
    }
    std::vector<Picture420> candidates =
        Tools::PaddingsFor(picture, question.bytes, question.wholeVideo);
    if (!question.layoutKnown) {
        // An image's name carries no bit depth: a 10-bit buffer is as likely.
        for (Layout other : {Layout::kNv12, Layout::kP010}) {
            Picture420 deep;
            if (other != picture.layout() &&
                Picture420::Make(picture.width(), picture.height(), other, deep).ok()) {
                for (const Picture420& p :
                     Tools::PaddingsFor(deep, question.bytes, question.wholeVideo)) {
                    candidates.push_back(p);
                }
                if (deep.frameBytes() == question.bytes) {
                    stored = deep;  // the packed 10-bit image
                    return Status::Ok();
                }
            }
        }
    }
    if (candidates.empty()) {
        return Status::Ok();  // the cut frame the caller reports
    }
    const std::string shown = TerminalText(question.path);
    const std::string size =
        std::to_string(question.bytes) + " bytes, " +
        (question.wholeVideo ? "no whole number of packed " : "not the packed ") +
        picture.SizeText() + " " + LayoutName(picture.layout()) +
        (question.wholeVideo ? " frames of " : " image of ") + std::to_string(packed) + " bytes";
    bool decided = false;
    if (candidates.size() > 1) {
        candidates = AskTheLog(question.path, logPath, candidates, decided);
    }
    if (candidates.size() == 1) {
        stored = candidates.front();
        note = shown + ": " + size + ": read as a padded buffer, " +
               BufferDescription(stored, question.layoutKnown) +
               (decided ? ", the one the CRC log bears out" : "") + "; " +
               PinText(stored, question.layoutKnown) + " pins it";
        return Status::Ok();
    }
    std::string list;
    for (const Picture420& candidate : candidates) {
        list += (list.empty() ? "" : "; ") + BufferDescription(candidate, question.layoutKnown);
    }
    return Status::Usage(shown + ": " + size + "; " + std::to_string(candidates.size()) +
                         " padded buffers explain it: " + list +
                         ": give --stride and --plane-height");
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

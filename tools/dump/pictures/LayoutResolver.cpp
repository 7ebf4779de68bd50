/*
 * Decides which buffer, packed or padded, a capture's frames lie in, and words the note that tells
 * the user. ResolveLayout obeys a stride or plane height from the command line and only warns when
 * the evidence speaks against it; otherwise Infer splits the candidate buffers into those that
 * divide the size exactly and those that leave a cut frame, and settles by size, by the log, or
 * through Decide by the pictures. The outcome collects in one LayoutDecision: how it was reached,
 * the chosen reading, and the readings weighed in `fits`, which the messages and later checks read
 * back.
 */
#include "dump/pictures/LayoutResolver.h"

#include <algorithm>
#include <cstdint>

#include "cli/TerminalText.h"

// Cost: the size alone decides most files without a byte read. Where
// several buffers explain it, each is set against the log on at most
// kFirstSampled + kSpreadSampled frames (a CRC each), or measured on at most
// four frames; a cut file weighs every buffer with a whole frame, at most
// 13 x 13 of them. So a decision reads at most a few hundred frames,
// whatever the file's length.

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Layout;
using Tools::LayoutName;
using Tools::Picture420;
using Tools::Status;
using Tools::TerminalText;

// The pictures decide only by a wide margin: the likeliest reading's
// measure at most this share of the next one's.
constexpr double kClearMargin = 0.7;

bool SameBuffer(const Picture420& a, const Picture420& b) {
    return a.layout() == b.layout() && a.stride() == b.stride() &&
           a.planeHeight() == b.planeHeight();
}

std::string SizeText(const LayoutQuestion& question) {
    const Picture420& picture = question.picture;
    const uint64_t packed = picture.frameBytes();
    const std::string what = picture.SizeText() + " " + LayoutName(picture.layout());
    if (!question.wholeVideo) {
        return std::to_string(question.bytes) + " bytes, " +
               (question.bytes == packed
                    ? "the packed " + what + " image"
                    : "not the packed " + what + " image of " + std::to_string(packed) + " bytes");
    }
    return std::to_string(question.bytes) + " bytes, " +
           (question.bytes % packed == 0 ? "a whole number" : "no whole number") + " of packed " +
           what + " frames of " + std::to_string(packed) + " bytes";
}

std::string Shown(const LayoutQuestion& question) {
    return TerminalText(question.paths.front()) +
           (question.paths.size() > 1
                ? " and " + std::to_string(question.paths.size() - 1) + " more of its size"
                : "");
}

// "stride 128, plane height 64 (3 frames of 12288 bytes)", or packed.
std::string Description(const LayoutReading& reading, bool format) {
    const Picture420& buffer = reading.buffer;
    std::string text = format ? std::string(LayoutName(buffer.layout())) + ", " : std::string();
    text += buffer.packed() ? std::string("packed") : buffer.BufferText();
    text +=
        " (" + std::to_string(reading.frames) + (reading.leftover != 0 ? " whole" : "") +
        (reading.frames == 1 ? " frame of " : " frames of ") +
        std::to_string(buffer.bufferBytes()) + " bytes" +
        (reading.leftover != 0 ? " and " + std::to_string(reading.leftover) + " bytes of a cut one"
                               : std::string()) +
        ")";
    return text;
}

std::string ReadAs(const LayoutReading& reading, bool format) {
    if (!reading.buffer.packed()) {
        return "read as a padded buffer, " + Description(reading, format);
    }
    const std::string text = Description(reading, format);  // "[layout, ]packed (...)"
    const size_t packed = text.find("packed ");
    return "read " + text.substr(0, packed) + text.substr(packed);
}

// An empty list gives false: the loop body, and with it front(), is not reached.
bool FormatsDiffer(const std::vector<LayoutReading>& readings) {
    for (const LayoutReading& r : readings) {
        if (r.buffer.layout() != readings.front().buffer.layout()) {
            return true;
        }
    }
    return false;
}

// inLog counts distinct pictures and sampled counts frames, so a black intro can show 1 picture of
// 8 sampled frames though the log holds every one of them.
std::string LogCount(const LayoutReading& reading) {
    return std::to_string(reading.inLog) + (reading.inLog == 1 ? " picture" : " pictures") +
           " of " + std::to_string(reading.sampled) + " sampled frames in it";
}

// What the log said of readings it did not decide between.
std::string LogSays(const HeldCrcLog* log, uint64_t most) {
    // Tested in this order because `status` and `frames` can be read only where there is a log at
    // all, and `most` means something only once the log was read and holds frames.
    if (log == nullptr || log->missing) {
        return "no CRC log beside it";
    }
    if (!log->status.ok()) {
        return "the CRC log not read";
    }
    if (log->frames.empty()) {
        return "the CRC log holds no frame";
    }
    return most == 0 ? "the CRC log holds none of their sampled frames"
                     : "the CRC log bears them out alike";
}

// Chooses among `pool` (at least two readings) by the log, then by the
// pictures; `decision.fits` gets them, the likeliest first.
void Decide(Sampler& sampler, const LayoutQuestion& question, const CaptureOptions& options,
            const HeldCrcLog* log, std::vector<LayoutReading> pool, LayoutDecision& decision) {
    uint64_t most = 0;
    if (log != nullptr && log->Usable()) {
        auto byLog = [](const LayoutReading& a, const LayoutReading& b) {
            return a.inLog > b.inLog;
        };
        // Readings Infer has already scored keep their counts, taken with the same spread; the
        // others are read now.
        for (LayoutReading& reading : pool) {
            if (reading.sampled == 0) {
                ScoreInLog(sampler, *log, options.crcArea, kSpreadSampled, reading);
            }
        }
        std::stable_sort(pool.begin(), pool.end(), byLog);
        // A tie for first place above zero is sampled again on up to 4 + 28 frames. Counts of 5, 5
        // and 2 rescore the first two: if they become 30 and 6 the log decides, and if they stay
        // equal both go on to the pictures.
        if (pool[0].inLog != 0 && pool[1].inLog == pool[0].inLog) {
            for (size_t k = 0; k < pool.size() && pool[k].inLog == pool[0].inLog; ++k) {
                ScoreInLog(sampler, *log, options.crcArea, kSpreadOnTie, pool[k]);
            }
            std::stable_sort(pool.begin(), pool.end(), byLog);
        }
        most = pool.front().inLog;
        // The log decides only with a sole leader, so pool[1] must be strictly behind. fits keeps
        // the sorted pool, which makes fits[1] the runner-up that the note quotes.
        if (most != 0 && pool[1].inLog < most) {
            decision.by = LayoutDecision::By::kLog;
            decision.chosen = pool.front();
            decision.fits = pool;
            return;
        }
    }
    decision.logSays = LogSays(log, most);
    // The pictures rank what the log leaves open: the readings it bears out
    // alike, or all of them.
    size_t tied = pool.size();
    // Past the return above, a nonzero `most` means that pool[1] equals it, so `tied` comes to at
    // least 2 and pool[1] has a measure when the margin is tested below.
    if (most != 0) {
        tied = 1;
        while (tied < pool.size() && pool[tied].inLog == most) {
            ++tied;
        }
    }
    // One tied reading with a single frame turns the comparison between frames off for all of
    // them: that term adds to the measure, so a reading without it would look better for having
    // less evidence.
    bool betweenFrames = question.wholeVideo;
    for (size_t k = 0; k < tied; ++k) {
        betweenFrames = betweenFrames && pool[k].frames >= 2;
    }
    for (size_t k = 0; k < tied; ++k) {
        Measure(sampler, betweenFrames, pool[k]);
    }
    std::stable_sort(
        pool.begin(), pool.begin() + static_cast<ptrdiff_t>(tied),
        [](const LayoutReading& a, const LayoutReading& b) { return a.measure < b.measure; });
    // Measures of 6 and 10 let the pictures decide, as 6 is below 7; 8 and 10 leave doubt, and so
    // do two zeros, because the comparison is strict.
    decision.by = pool[0].measure < kClearMargin * pool[1].measure ? LayoutDecision::By::kPictures
                                                                   : LayoutDecision::By::kDoubt;
    if (decision.by == LayoutDecision::By::kDoubt) {
        // In doubt the packed reading, where it fits as well, is the
        // likeliest: the library writes a codec's packed picture as it is.
        auto packed = std::find_if(
            pool.begin(), pool.begin() + static_cast<ptrdiff_t>(tied), [&](const LayoutReading& r) {
                return r.buffer.packed() && r.buffer.layout() == question.picture.layout();
            });
        // Moves the packed reading to the front and shifts those before it back by one: A, B, P
        // becomes P, A, B. Where none was found, the middle of the rotation is its end and nothing
        // moves.
        std::rotate(pool.begin(), packed,
                    packed == pool.begin() + static_cast<ptrdiff_t>(tied) ? packed : packed + 1);
    }
    decision.fits = pool;
    decision.chosen = pool.front();
}

// The decision without --stride and --plane-height.
void Infer(const LayoutQuestion& question, const CaptureOptions& options, const CrcLogRef& logRef,
           LayoutDecision& decision) {
    std::vector<LayoutReading> exact;
    std::vector<LayoutReading> cut;
    for (const Picture420& buffer : BuffersOf(question)) {
        const LayoutReading reading = ReadingOf(buffer, question);
        // A buffer larger than the file gives no whole frame to weigh, so it joins neither list.
        if (reading.frames == 0) {
            continue;
        }
        (reading.leftover == 0 ? exact : cut).push_back(reading);
    }
    decision.by = LayoutDecision::By::kSize;
    if (exact.size() == 1) {
        decision.chosen = exact.front();
        // A padded capture cut short can be a whole number of another
        // buffer's frames: where a log is beside it and does not bear the
        // one that fits out, the buffers that leave a cut frame are set
        // against it on their first frames.
        const HeldCrcLog* log = cut.empty() ? nullptr : logRef.get();
        if (log != nullptr && log->Usable()) {
            Sampler sampler(question);
            ScoreInLog(sampler, *log, options.crcArea, kSpreadSampled, decision.chosen);
            // Fewer than half the samples in the log opens the question: 3 of 8 does, 4 of 8 does
            // not. With no frame sampled the size stands, as 0 is not below 0.
            if (2 * decision.chosen.inLog < decision.chosen.sampled) {
                // The exact reading is the one to beat: a cut one must show strictly more
                // pictures, though it is read on at most 4 frames against up to 8.
                LayoutReading best = decision.chosen;
                for (LayoutReading& reading : cut) {
                    // Two frames tell most buffers apart; the few whose
                    // frames the log holds are read on further.
                    ScoreInLog(sampler, *log, options.crcArea, 0, reading, 2);
                    if (reading.inLog != 0) {
                        ScoreInLog(sampler, *log, options.crcArea, 0, reading);
                    }
                    if (reading.inLog > best.inLog) {
                        best = reading;
                    }
                }
                // Only cut readings have bytes left over, so this tells that one of them won. fits
                // is filled first, while `chosen` still holds the reading it beats.
                if (best.leftover != 0) {
                    decision.fits = {best, decision.chosen};
                    decision.chosen = best;
                    decision.by = LayoutDecision::By::kLog;
                }
            }
        }
    } else if (exact.empty() && cut.size() <= 1) {
        // No whole frame of any buffer, or one: packed, as a cut frame.
        decision.chosen = cut.empty() ? ReadingOf(question.picture, question) : cut.front();
    } else {
        Sampler sampler(question);
        const HeldCrcLog* log = logRef.get();
        std::vector<LayoutReading> pool = exact.empty() ? cut : exact;
        if (!exact.empty() && !cut.empty() && log != nullptr && log->Usable()) {
            // A padded capture cut short can still be a whole number of
            // another buffer's frames: the log shows which holds the frames.
            uint64_t best = 0;
            for (LayoutReading& reading : pool) {
                ScoreInLog(sampler, *log, options.crcArea, kSpreadSampled, reading);
                // `best` serves as a flag: 1 once an exact reading has half or more of its samples
                // in the log, such as 4 of 8.
                best = std::max(best, 2 * reading.inLog >= reading.sampled ? uint64_t{1} : 0);
            }
            if (best == 0) {
                // The cut readings join still unscored; Decide reads them and keeps the counts
                // taken here for the exact ones.
                pool.insert(pool.end(), cut.begin(), cut.end());
            }
        }
        if (pool.size() == 1) {
            decision.chosen = pool.front();
        } else {
            Decide(sampler, question, options, log, pool, decision);
        }
    }
    const bool cutInDoubt = exact.empty() && decision.by == LayoutDecision::By::kDoubt;
    if (cutInDoubt) {
        // No buffer explains the size and none reads as a picture by far:
        // the packed reading with its cut frame stays, the others named.
        for (const LayoutReading& reading : decision.fits) {
            if (reading.buffer.packed() && reading.buffer.layout() == question.picture.layout()) {
                decision.chosen = reading;
                // kSize takes the decision out of doubt for later tests of `by`, LogHoldsNone
                // among them, while the warning below still names the rivals.
                decision.by = LayoutDecision::By::kSize;
            }
        }
    }
    const LayoutReading& chosen = decision.chosen;
    // Layout names enter the texts and the pins only where they matter; an image of unknown depth
    // needs them even when a single buffer fits.
    decision.formatsDiffer = !question.layoutKnown || FormatsDiffer(decision.fits);
    const bool format = decision.formatsDiffer;
    const std::string start = Shown(question) + ": " + SizeText(question) + ": ";
    if (cutInDoubt && decision.by == LayoutDecision::By::kSize) {
        std::string others;
        for (const LayoutReading& reading : decision.fits) {
            if (!SameBuffer(reading.buffer, chosen.buffer)) {
                others += (others.empty() ? "" : "; ") + ReadingText(reading, format) + " (" +
                          PinText(reading.buffer, format) + ")";
            }
        }
        decision.warning = true;
        decision.note = start + "read packed, with a cut frame; the pictures do not tell it from " +
                        "the other buffers that leave a cut frame too (" + decision.logSays +
                        "): " + others;
        return;
    }
    switch (decision.by) {
        case LayoutDecision::By::kSize:
            if (!chosen.buffer.packed()) {
                decision.note = start + ReadAs(chosen, format) + "; " +
                                PinText(chosen.buffer, format) + " pins it";
            }
            return;
        case LayoutDecision::By::kLog:
            // Both ways to kLog leave at least two readings in fits, so fits[1] exists.
            decision.note = start + ReadAs(chosen, format) + ", the one the CRC log bears out (" +
                            LogCount(chosen) + "; the next best, " +
                            ReadingText(decision.fits[1], format) + ": " +
                            std::to_string(decision.fits[1].inLog) + " of " +
                            std::to_string(decision.fits[1].sampled) + "); " +
                            PinText(chosen.buffer, format) + " pins it";
            return;
        case LayoutDecision::By::kPictures:
            decision.note = start + ReadAs(chosen, format) +
                            ", the one whose rows and frames hold together as a picture's (" +
                            decision.logSays + "); " + PinText(chosen.buffer, format) + " pins it";
            return;
        // Only doubt goes on past the switch: Infer starts from kSize, and kOptions is set by
        // ResolveLayout alone.
        case LayoutDecision::By::kDoubt:
        case LayoutDecision::By::kOptions:
            break;
    }
    std::string list;
    for (const LayoutReading& reading : decision.fits) {
        list += (list.empty() ? "" : "; ") + ReadingText(reading, format) + " (" +
                PinText(reading.buffer, format) + ")";
    }
    decision.warning = true;
    decision.note = start + std::to_string(decision.fits.size()) +
                    " buffers fit it and the pictures do not tell them apart (" + decision.logSays +
                    "): " + list + "; read as the likeliest, " + Description(chosen, format) +
                    ": look at the pictures and pin the buffer";
}

}  // namespace

// Spells the buffer as the options ResolveLayout takes back: a stride of 128 and a plane height of
// 64 give "--stride 128 --plane-height 64". Both are written even for a packed buffer, so neither
// falls back to a default.
std::string PinText(const Picture420& buffer, bool format) {
    std::string text = "--stride " + std::to_string(buffer.stride()) + " --plane-height " +
                       std::to_string(buffer.planeHeight());
    if (format) {
        text += std::string(" --format ") + LayoutName(buffer.layout());
    }
    return text;
}

// A 12288-byte buffer in a file of 42288 bytes gives "3 whole frames", the buffer, and "5424 bytes
// of a cut one"; without leftover bytes the word "whole" and the tail drop out.
std::string ReadingText(const LayoutReading& reading, bool format) {
    const Picture420& buffer = reading.buffer;
    std::string text = std::to_string(reading.frames) + (reading.leftover != 0 ? " whole" : "") +
                       (reading.frames == 1 ? " frame" : " frames");
    if (format) {
        text += std::string(" ") + LayoutName(buffer.layout());
    }
    text += buffer.packed() ? std::string(" packed") : " of " + buffer.BufferText();
    if (reading.leftover != 0) {
        text += " and " + std::to_string(reading.leftover) + " bytes of a cut one";
    }
    return text;
}

Status ResolveLayout(const LayoutQuestion& question, const CaptureOptions& options,
                     const CrcLogRef& logRef, LayoutDecision& decision) {
    decision = LayoutDecision();
    const Picture420& picture = question.picture;
    if (!options.hasStride && !options.hasPlaneHeight) {
        Infer(question, options, logRef, decision);
        // Doubt is no failure here; it shows in decision.by, and DoubtAsUsage can turn it into
        // one.
        return Status::Ok();
    }
    // An option left out takes the picture's own value, so --stride alone assumes as many rows as
    // the picture is high.
    const uint64_t stride = options.hasStride ? options.stride : picture.lumaRowBytes();
    const uint64_t rows = options.hasPlaneHeight ? options.planeHeight : picture.height();
    Picture420 given;
    if (Status padded = Picture420::Pad(picture, stride, rows, given); !padded.ok()) {
        return Status::Usage("--stride/--plane-height: " + padded.message());
    }
    decision.by = LayoutDecision::By::kOptions;
    decision.chosen = ReadingOf(given, question);
    LayoutReading& chosen = decision.chosen;
    const HeldCrcLog* log = logRef.get();
    const bool useLog = log != nullptr && log->Usable();
    if (useLog) {
        Sampler sampler(question);
        ScoreInLog(sampler, *log, options.crcArea, kSpreadSampled, chosen);
    }
    // One sampled picture in the log is enough to back the buffer given. A log that cannot be
    // used, or a file with no frame sampled, says nothing against it.
    const bool unlogged = useLog && chosen.sampled != 0 && chosen.inLog == 0;
    if (chosen.leftover == 0 && !unlogged) {
        return Status::Ok();
    }
    // The options win; what the evidence says against them is said, with
    // the buffer it points to.
    CaptureOptions inferred = options;
    inferred.hasStride = false;
    inferred.hasPlaneHeight = false;
    LayoutDecision other;
    Infer(question, inferred, logRef, other);
    // Evidence against the options needs an answer without doubt, a different buffer, and a
    // reason: that buffer divides the size exactly, or the log holds its frames and none of the
    // given buffer's.
    const bool found = other.by != LayoutDecision::By::kDoubt &&
                       !SameBuffer(other.chosen.buffer, given) &&
                       (other.chosen.leftover == 0 || (unlogged && other.chosen.inLog != 0));
    const std::string givenText = "the buffer given (" + PinText(given, false) + ")";
    const bool strideAlone = options.hasStride && !options.hasPlaneHeight;
    const bool againstLog = found && unlogged && other.chosen.inLog != 0;
    // The size fits and the log, though it holds none of the samples, bears out no other buffer:
    // the options stand without a word.
    if (!againstLog && chosen.leftover == 0) {
        return Status::Ok();
    }
    std::string note = TerminalText(question.paths.front()) + ": " + givenText;
    if (againstLog) {
        note += " puts none of its " + std::to_string(chosen.sampled) +
                " sampled frames in the CRC log";
    }
    if (chosen.leftover != 0) {
        note += std::string(againstLog ? " and" : "") + " leaves " +
                std::to_string(chosen.leftover) + " bytes after " + std::to_string(chosen.frames) +
                (chosen.frames == 1 ? " whole frame, left out" : " whole frames, left out");
        if (strideAlone) {
            note += "; --stride alone reads a plane height of " + std::to_string(picture.height()) +
                    " rows, the picture's: give --plane-height too";
        }
    }
    if (found && (againstLog || other.chosen.leftover == 0)) {
        note += "; " + ReadAs(other.chosen, other.formatsDiffer) +
                (againstLog ? ", " + LogCount(other.chosen) : std::string(" explains the size")) +
                ": " + PinText(other.chosen.buffer, other.formatsDiffer);
    } else if (!strideAlone) {
        note += " (a cut frame, or another buffer)";
    }
    // The chosen buffer stays the one given and the status is Ok. leftoverSaid marks that the note
    // already counts the bytes after the last whole frame.
    decision.warning = true;
    decision.leftoverSaid = chosen.leftover != 0;
    decision.note = note;
    return Status::Ok();
}

// Refuses with the same list that Infer puts in its warning. The decision has to be one in doubt:
// Decide fills logSays and fits, and `by` is not tested here.
Status DoubtAsUsage(const LayoutQuestion& question, const LayoutDecision& decision) {
    const bool format = decision.formatsDiffer;
    std::string list;
    for (const LayoutReading& reading : decision.fits) {
        list += (list.empty() ? "" : "; ") + ReadingText(reading, format) + " (" +
                PinText(reading.buffer, format) + ")";
    }
    return Status::Usage(Shown(question) + ": " + SizeText(question) + "; " +
                         std::to_string(decision.fits.size()) +
                         " buffers fit it and the pictures do not tell them apart (" +
                         decision.logSays + "): " + list + ": give --stride and --plane-height" +
                         (format ? " and --format" : "") + " of the right one");
}

// Tells a log that holds no frame of any candidate from one that is absent or unusable: without a
// usable log nothing is sampled, and a sampled count of 0 gives false.
bool LogHoldsNone(const LayoutDecision& decision) {
    if (decision.by != LayoutDecision::By::kDoubt) {
        return false;
    }
    for (const LayoutReading& fit : decision.fits) {
        if (fit.sampled == 0 || fit.inLog != 0) {
            return false;
        }
    }
    return true;
}

// Cut readings compete with exact ones on equal terms: beyond needing one whole frame, only the
// count in the log matters.
bool BestInLog(const LayoutQuestion& question, const HeldCrcLog& log, CrcArea area,
               LayoutReading& best) {
    if (!log.Usable()) {
        return false;
    }
    Sampler sampler(question);
    bool found = false;
    for (const Picture420& buffer : BuffersOf(question)) {
        LayoutReading reading = ReadingOf(buffer, question);
        if (reading.frames == 0) {
            continue;
        }
        ScoreInLog(sampler, log, area, kSpreadSampled, reading);
        // Strictly more is needed to replace, so a tie stays with the buffer listed earlier,
        // packed before its paddings. `best` is untouched when nothing is found, and the count it
        // came in with plays no part.
        if (reading.inLog != 0 && (!found || reading.inLog > best.inLog)) {
            best = reading;
            found = true;
        }
    }
    return found;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

/*
 * Reports a finished capture check, as sentences for a person or as one JSON object per line, both
 * on standard output. WriteCheck walks the alignment's steps in order, folds neighbouring log
 * frames that were not captured into runs, and passes frames, runs and last the summary to the
 * writer it was given. It alone works out the verdict, which it hands to the writer and also
 * returns. A check that found no alignment does not go through WriteCheck: the caller calls the
 * writer's Unaligned instead.
 */
#include "dump/commands/CheckReport.h"

#include <cstdio>

#include "cli/JsonWriter.h"
#include "cli/TerminalText.h"
#include "dump/checks/CheckWords.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Count = unsigned long long;

// Pads to eight lower-case digits, so 0x1a2b gives 00001a2b and CRCs of capture and log can be
// compared by eye or as strings.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", value);
    return text;
}

class Text : public CheckWriter {
public:
    void Frame(const CheckStep& step, const std::string& file, const LogFrame* entry,
               const FrameCrc& got, const std::vector<LogFrame>& log) override {
        std::printf("frame %llu%s: ", static_cast<Count>(step.capture),
                    file.empty() ? "" : (" (" + Tools::TerminalText(file) + ")").c_str());
        // The null test has to come first: both branches below read the entry's number.
        if (entry == nullptr) {
            std::printf("not in the log: %s\n", ReasonSentence(step, log).c_str());
        } else if (step.kind == CheckStep::kMatch) {
            std::printf("log frame %llu: match\n", static_cast<Count>(entry->number));
        } else {
            // Both pairs are printed whichever plane differs, so the reader sees whether luma,
            // chroma or both are off.
            std::printf(
                "log frame %llu: mismatch: capture luma %s chroma %s, log luma %s chroma %s\n",
                static_cast<Count>(entry->number), Hex(got.luma).c_str(), Hex(got.chroma).c_str(),
                Hex(entry->crc.luma).c_str(), Hex(entry->crc.chroma).c_str());
        }
    }
    void Between(uint64_t first, uint64_t last) override {
        // A run of one log frame gets the singular wording, so 7 to 7 reads "log frame 7" and not
        // "log frames 7-7".
        if (first == last) {
            std::printf("log frame %llu: not in the capture\n", static_cast<Count>(first));
        } else {
            std::printf("log frames %llu-%llu: not in the capture\n", static_cast<Count>(first),
                        static_cast<Count>(last));
        }
    }
    // The verdict word is left unnamed because the text form does not print it; the counts carry
    // the result.
    void Summary(const CaptureCheck& check, const CheckTally& tally, uint64_t captured,
                 const char*) override {
        const std::string ambiguity = AmbiguityText(check);
        if (!ambiguity.empty()) {
            std::printf("%s\n", ambiguity.c_str());
        }
        std::printf("%s\n", SummaryText(captured, tally).c_str());
        if (tally.notInLog != 0) {
            std::printf("%llu captured frames cannot be verified against this log\n",
                        tally.notInLog);
        }
    }
    // The failure's message says it.
    void Unaligned(uint64_t, uint64_t) override {}
};

class Json : public CheckWriter {
public:
    void Frame(const CheckStep& step, const std::string& file, const LogFrame* entry,
               const FrameCrc& got, const std::vector<LogFrame>& log) override {
        Tools::JsonWriter line;
        line.Object().Unsigned("frame", step.capture);
        // The key is left out for a capture that is one file, so a script has to treat it as
        // optional.
        if (!file.empty()) {
            line.FileName("file", file);
        }
        if (entry == nullptr) {
            line.Text("verdict", VerdictKey(step.kind)).Text("reason", ReasonKey(step.reason));
            // With this reason step.log is the index of a log entry; what is written is that
            // entry's own frame number, not the index.
            if (step.reason == CheckStep::kElsewhere) {
                line.Unsigned("same_as_log_frame", log[step.log].number);
            }
        } else {
            line.Unsigned("log_frame", entry->number).Text("verdict", VerdictKey(step.kind));
            // A match writes no CRCs, as the two pairs are equal.
            if (step.kind == CheckStep::kMismatch) {
                line.Text("capture_luma", Hex(got.luma))
                    .Text("capture_chroma", Hex(got.chroma))
                    .Text("log_luma", Hex(entry->crc.luma))
                    .Text("log_chroma", Hex(entry->crc.chroma));
            }
        }
        line.End().WriteLineTo(stdout);
    }
    void Between(uint64_t first, uint64_t last) override {
        Tools::JsonWriter line;
        // Both ends are written even when they are the same frame: a run of frame 7 alone has 7 in
        // both keys.
        line.Object()
            .Unsigned("log_frame", first)
            .Unsigned("last_log_frame", last)
            .Text("verdict", VerdictKey(CheckStep::kBetween))
            .End()
            .WriteLineTo(stdout);
    }
    void Summary(const CaptureCheck& check, const CheckTally& tally, uint64_t captured,
                 const char* verdict) override {
        const Alignment& alignment = check.alignment;
        const std::vector<LogFrame>& log = check.log();
        Tools::JsonWriter line;
        line.Object()
            .Unsigned("captured", captured)
            .Unsigned("log_frames", log.size())
            .Bool("aligned", true)
            .Unsigned("match", tally.match)
            .Unsigned("mismatch", tally.mismatch)
            .Unsigned("not_in_log", tally.notInLog)
            .Unsigned("between", tally.between);
        // The key is present either way, with null for no mismatch, since 0 is a real frame
        // number.
        if (tally.anyMismatch) {
            line.Unsigned("first_mismatch", tally.firstMismatch);
        } else {
            line.Null("first_mismatch");
        }
        line.Bool("ambiguous", alignment.ambiguous);
        // At most one of these two keys is written, and the count of ambiguous frames goes before
        // the other place the capture fits.
        if (alignment.ambiguousFrames != 0) {
            line.Unsigned("ambiguous_frames", alignment.ambiguousFrames);
        } else if (alignment.ambiguous) {
            // otherFirst and otherLast are indexes into the log, turned here into the log's frame
            // numbers.
            line.Numbers("also_fits_log_frames",
                         {log[alignment.otherFirst].number, log[alignment.otherLast].number});
        }
        line.Text("verdict", verdict).End().WriteLineTo(stdout);
    }
    // Uses the summary's keys for captured, log_frames, aligned and verdict, so a script can read
    // the last line the same way in both cases; the per-kind counts are absent.
    void Unaligned(uint64_t captured, uint64_t logFrames) override {
        Tools::JsonWriter line;
        line.Object()
            .Unsigned("captured", captured)
            .Unsigned("log_frames", logFrames)
            .Bool("aligned", false)
            .Text("verdict", "unverified")
            .End()
            .WriteLineTo(stdout);
    }
};

}  // namespace

std::unique_ptr<CheckWriter> TextCheckWriter() {
    return std::make_unique<Text>();
}

std::unique_ptr<CheckWriter> JsonCheckWriter() {
    return std::make_unique<Json>();
}

// Needs a check whose alignment was found: each step's indexes are used on the log and on the CRCs
// without a range test.
const char* WriteCheck(CheckWriter& writer, const Capture& capture, const CaptureCheck& check) {
    const std::vector<LogFrame>& log = check.log();
    uint64_t runFirst = 0;   // log index of the current run of frames between
    uint64_t runLength = 0;  // 0: none
    // Does nothing when no run is open, so it can be called before every captured frame and once
    // more at the end. The indexes become log numbers here.
    auto endRun = [&] {
        if (runLength != 0) {
            writer.Between(log[runFirst].number, log[runFirst + runLength - 1].number);
            runLength = 0;
        }
    };
    for (const CheckStep& step : check.alignment.steps) {
        if (step.kind == CheckStep::kBetween) {
            // A run grows only while the log indexes adjoin. After 4 and 5, index 6 makes it three
            // long; index 9 instead writes the run of 4 and 5 and opens a new one at 9.
            if (runLength != 0 && step.log == runFirst + runLength) {
                ++runLength;
            } else {
                endRun();
                runFirst = step.log;
                runLength = 1;
            }
            continue;
        }
        // The open run lies before this frame in the steps, so it has to be written first to keep
        // the report in order.
        endRun();
        writer.Frame(step, capture.Describe(step.capture),
                     step.kind == CheckStep::kNotInLog ? nullptr : &log[step.log],
                     check.crcs[step.capture], log);
    }
    // Steps may end in log frames that were not captured, with no later frame to close their run.
    endRun();
    // The counts are the report page's too.
    const CheckTally tally = TallySteps(check);
    // A mismatch outranks frames missing from the log: 2 mismatches and 5 frames not in the log
    // give "mismatch".
    const char* verdict = tally.mismatch != 0   ? "mismatch"
                          : tally.notInLog != 0 ? "unverified"
                                                : "match";
    writer.Summary(check, tally, capture.Frames(), verdict);
    return verdict;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

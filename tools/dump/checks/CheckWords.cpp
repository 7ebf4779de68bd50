/*
 * Gives the words for a step's verdict and for the reason a captured frame has no place in the
 * log. The key, label and sentence of a reason come from one table row, found by WordsOf, so they
 * cannot drift apart. A reason without a row still gets an answer from each function.
 */
#include "dump/checks/CheckWords.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

// The log frame a sentence names.
enum class Named { kNone, kFirst, kLast, kSame };

struct ReasonWords {
    CheckStep::Reason reason;
    const char* key;
    const char* label;
    const char* before;  // the sentence: before the frame it names, if any
    Named named;
    const char* after;
};

// Rows are filled by position, so a new one must keep the field order. A parenthesis opened in
// `before` is closed in `after`, around the number.
const ReasonWords kReasons[] = {
    {CheckStep::kBeforeLog, "before_log", "before the log",
     "captured before the log's first frame (log frame ", Named::kFirst,
     "): a frame of an earlier run, the log starts anew with each process"},
    {CheckStep::kAfterLog, "after_log", "after the log",
     "captured after the log's last frame (log frame ", Named::kLast,
     "): the log ends before the capture"},
    {CheckStep::kNoRoom, "no_room", "no room in the log",
     "no log frame is left between its neighbours' (a frame the log lacks)", Named::kNone, ""},
    {CheckStep::kElsewhere, "elsewhere", "another log frame's CRCs", "its CRCs are log frame ",
     Named::kSame, "'s, out of order (a frame of another run, or a repeat)"},
};

// The result points into the static table, so it stays valid; null means the reason has no row,
// and callers must test for it.
const ReasonWords* WordsOf(CheckStep::Reason reason) {
    for (const ReasonWords& words : kReasons) {
        if (words.reason == reason) {
            return &words;
        }
    }
    return nullptr;
}

}  // namespace

// kNotInLog leaves the switch for the final return, which also answers any value outside the enum.
const char* VerdictKey(CheckStep::Kind kind) {
    switch (kind) {
        case CheckStep::kMatch:
            return "match";
        case CheckStep::kMismatch:
            return "mismatch";
        case CheckStep::kBetween:
            return "between";
        case CheckStep::kNotInLog:
            break;
    }
    return "not_in_log";
}

const char* ReasonKey(CheckStep::Reason reason) {
    const ReasonWords* words = WordsOf(reason);
    return words != nullptr ? words->key : "";
}

const char* ReasonLabel(CheckStep::Reason reason) {
    const ReasonWords* words = WordsOf(reason);
    return words != nullptr ? words->label : "not in the log";
}

// For kElsewhere with step.log at an entry numbered 104, the sentence begins "its CRCs are log
// frame 104's". The log must not be empty for a reason that names its first or last frame, and
// step.log must be a valid position for kElsewhere.
std::string ReasonSentence(const CheckStep& step, const std::vector<LogFrame>& log) {
    const ReasonWords* words = WordsOf(step.reason);
    if (words == nullptr) {
        return "";
    }
    std::string number;
    switch (words->named) {
        case Named::kFirst:
            number = std::to_string(log.front().number);
            break;
        case Named::kLast:
            number = std::to_string(log.back().number);
            break;
        case Named::kSame:
            number = std::to_string(log[step.log].number);
            break;
        case Named::kNone:
            break;
    }
    // With Named::kNone the number is empty, so the two parts simply join.
    return words->before + number + words->after;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

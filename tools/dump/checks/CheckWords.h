// The words of check's verdict on a frame, one table for every place that
// shows it: the key the JSON carries, the label of the report's page and
// the sentence of the text report, for each kind of step and each reason a
// captured frame has no place in the log.
#ifndef KALVOR_TOOLS_DUMP_CHECKS_CHECK_WORDS_H
#define KALVOR_TOOLS_DUMP_CHECKS_CHECK_WORDS_H

#include <string>
#include <vector>

#include "dump/checks/CrcCheck.h"
#include "formats/CrcLog.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

// "match", "mismatch", "between" or "not_in_log": the JSON's verdict.
const char* VerdictKey(CheckStep::Kind kind);

// "before_log", "after_log", "no_room" or "elsewhere": the JSON's reason.
const char* ReasonKey(CheckStep::Reason reason);

// "before the log", ...: the page's label of a frame not in the log.
const char* ReasonLabel(CheckStep::Reason reason);

// The text report's sentence of a frame not in the log, with the log frame
// numbers it names.
std::string ReasonSentence(const CheckStep& step, const std::vector<LogFrame>& log);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_CHECKS_CHECK_WORDS_H

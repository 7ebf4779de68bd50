// A channel's triage as the terminal shows it and as --json writes it.
#ifndef KALVOR_TOOLS_DUMP_TRIAGE_TRIAGE_TEXT_H
#define KALVOR_TOOLS_DUMP_TRIAGE_TRIAGE_TEXT_H

#include <string>

#include "cli/JsonWriter.h"
#include "dump/triage/ChannelTriage.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

// The evidence, a line for each of (a) to (d) and the hashes, and with
// `maps` the first bad frame's block map.
std::string ChannelText(const ChannelReport& report, bool maps);

// "channel C: " and the verdict line.
std::string VerdictText(const ChannelReport& report);

// The channel as one JSON object (the fields docs/tools.md lists).
Tools::JsonWriter ChannelJson(const ChannelReport& report);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_TRIAGE_TRIAGE_TEXT_H

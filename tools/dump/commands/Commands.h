// The commands of kalvor-dump, one file each (y4m, png and crc together:
// one frame reader, three outputs). Each gives its table and its run.
#ifndef KALVOR_TOOLS_DUMP_COMMANDS_COMMANDS_H
#define KALVOR_TOOLS_DUMP_COMMANDS_COMMANDS_H

#include "cli/CommandLine.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

const Tools::Command& LsCommand();
const Tools::Command& Y4mCommand();
const Tools::Command& PngCommand();
const Tools::Command& CrcCommand();
const Tools::Command& CheckCommand();
const Tools::Command& CompareCommand();
const Tools::Command& ReportCommand();
const Tools::Command& HdrCommand();
const Tools::Command& PlayableCommand();
const Tools::Command& TriageCommand();

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_COMMANDS_COMMANDS_H

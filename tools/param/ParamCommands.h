// The commands of kalvor-param, with what they share: the store's outcome
// as the tools' Status, the store opened for reading, a name checked.
#ifndef KALVOR_TOOLS_PARAM_PARAM_COMMANDS_H
#define KALVOR_TOOLS_PARAM_PARAM_COMMANDS_H

#include <string>

#include "StoreFormat.h"
#include "StoreReader.h"
#include "cli/CommandLine.h"

namespace Vendor {
namespace Kalvor {
namespace ParamTool {

// What each command does; the table in KalvorParam.cpp says how it is called.
Tools::Status RunGet(const Tools::Arguments& args);
Tools::Status RunSet(const Tools::Arguments& args);
Tools::Status RunUnset(const Tools::Arguments& args);
Tools::Status RunLs(const Tools::Arguments& args);
Tools::Status RunWait(const Tools::Arguments& args);
Tools::Status RunSave(const Tools::Arguments& args);
Tools::Status RunRestore(const Tools::Arguments& args);
Tools::Status RunExplain(const Tools::Arguments& args);

// A name or value the store refuses is bad usage (exit 2); anything else
// that fails is a failure (exit 1).
Tools::Status FromStore(const Host::Status& status);

// Opens the store of the parameter directory for reading; a missing store
// is an empty one.
Tools::Status OpenStore(Host::StoreReader& reader);

Tools::Status CheckName(const std::string& name);

}  // namespace ParamTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_PARAM_PARAM_COMMANDS_H

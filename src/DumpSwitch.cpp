// The dump switch: the system parameter that arms dump modules at run time.
#include <utility>

#include "CommonUtils.h"
#include "DataDump.h"
#include "DumpLog.h"
#include "DumpMessages.h"
#include "SwitchText.h"

namespace Vendor {
namespace Kalvor {

void DataDump::GetDumpParameter() {
    // The default of an unset parameter: built once, not on every frame, and
    // never destroyed, as frames may arrive while the process exits.
    static const std::string& unset = *new std::string();
    std::string value = CommonUtils::GetPropertyValue(propertyKey, unset);
    // The common case on every frame: nothing changed, nothing to do.
    if (value == lastParameter) {
        return;
    }
    lastParameter = std::move(value);
    // Every change switches all dumping off first; only the modules the new
    // text names are armed again.
    moduleTable.clear();
    std::vector<int32_t> list;
    ParseDumpParameter(lastParameter, list);
    if (list.size() == 4) {
        auto first = static_cast<MntnDataModuleIdType>(list[0]);
        auto second = static_cast<MntnDataModuleIdType>(list[1]);
        moduleTable[first] = MntnDataSaveModule{list[2], list[3]};
        moduleTable[second] = MntnDataSaveModule{list[2], list[3]};
        DUMP_LOGI(KALVOR_MSG_TWO_MODULES, list[2], list[3]);
    } else if (list.size() == 3) {
        moduleTable[static_cast<MntnDataModuleIdType>(list[0])] =
            MntnDataSaveModule{list[1], list[2]};
        DUMP_LOGI(KALVOR_MSG_ONE_MODULE, list[0], list[1], list[2]);
    }
}

void DataDump::ParseDumpParameter(const std::string& value, std::vector<int32_t>& list) {
    // A text without the prefix, or with a field that cannot be read, is
    // reported once, as the change; it arms nothing.
    if (ReadSwitchText(value, list) != SwitchTextReading::READ) {
        DUMP_LOGE(KALVOR_MSG_INVALID_PARAM, value.c_str());
    }
}

}  // namespace Kalvor
}  // namespace Vendor

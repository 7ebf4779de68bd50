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
    const SwitchArming arming = ArmingOf(list);
    for (int i = 0; i < arming.modules; ++i) {
        moduleTable[static_cast<MntnDataModuleIdType>(arming.module[i])] =
            MntnDataSaveModule{arming.frameCount, arming.saveType};
    }
    if (arming.modules == 2) {
        DUMP_LOGI(KALVOR_MSG_TWO_MODULES, arming.frameCount, arming.saveType);
    } else if (arming.modules == 1) {
        DUMP_LOGI(KALVOR_MSG_ONE_MODULE, arming.module[0], arming.frameCount, arming.saveType);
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

// The dump switch: the system parameter that arms dump modules at run time.
#include <cstring>
#include <utility>

#include "CommonUtils.h"
#include "DataDump.h"
#include "DecimalField.h"
#include "DumpLog.h"
#include "DumpMessages.h"

namespace Vendor {
namespace Kalvor {
namespace {

constexpr char kDelimiter = ',';
constexpr char kPrefix[] = "setsave,";
constexpr size_t kPrefixLength = sizeof(kPrefix) - 1;

}  // namespace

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
    size_t prefix = value.find(kPrefix);
    if (prefix == std::string::npos) {
        DUMP_LOGE(KALVOR_MSG_INVALID_PARAM, value.c_str());
        return;
    }
    const char* fields = value.data() + prefix + kPrefixLength;
    const char* end = value.data() + value.size();
    // A single field after the prefix yields no integer.
    if (std::memchr(fields, kDelimiter, static_cast<size_t>(end - fields)) == nullptr) {
        return;
    }
    for (const char* field = fields;;) {
        const char* next = static_cast<const char*>(
            std::memchr(field, kDelimiter, static_cast<size_t>(end - field)));
        const char* fieldEnd = next != nullptr ? next : end;
        int32_t number = 0;
        if (!ParseDecimalField(field, static_cast<size_t>(fieldEnd - field), number)) {
            // A text that cannot be read arms nothing, not even the integers
            // before the failing field; it is reported once, as the change.
            list.clear();
            DUMP_LOGE(KALVOR_MSG_INVALID_PARAM, value.c_str());
            return;
        }
        list.push_back(number);
        if (next == nullptr) {
            return;
        }
        field = next + 1;
    }
}

}  // namespace Kalvor
}  // namespace Vendor

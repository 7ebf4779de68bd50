// The codec common library's two members, as the library calls them: every
// parameter unset, dumps under the vendor's data folder.
#include "CommonUtils.h"

namespace Vendor {
namespace Kalvor {

std::string CommonUtils::GetPropertyValue(const std::string&, const std::string& defaultValue) {
    return defaultValue;
}

std::string CommonUtils::DumpDataPath() {
    return "/data/vendor/kalvor/dump";
}

}  // namespace Kalvor
}  // namespace Vendor

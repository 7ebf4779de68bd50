// The codec common library's two members, as the library calls them. A
// parameter's value is the environment variable of its name in capitals
// with underscores for dots (vendor.video.mntn: VENDOR_VIDEO_MNTN), unset
// where that is; dumps go to STANDIN_DUMP_DIR.
#include <cctype>
#include <cstdlib>

#include "CommonUtils.h"

namespace Vendor {
namespace Kalvor {

std::string CommonUtils::GetPropertyValue(const std::string& key, const std::string& defaultValue) {
    std::string name = key;
    for (char& c : name) {
        c = c == '.' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? value : defaultValue;
}

std::string CommonUtils::DumpDataPath() {
    const char* dir = std::getenv("STANDIN_DUMP_DIR");
    return dir != nullptr ? dir : "/data/vendor/kalvor/dump";
}

}  // namespace Kalvor
}  // namespace Vendor

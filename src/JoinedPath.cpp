#include "JoinedPath.h"

#include <cstring>

namespace Vendor {
namespace Kalvor {

JoinedPath::JoinedPath(const std::string& directory, std::string_view name) : path_(inPlace_) {
    const size_t length = directory.size() + name.size();
    if (length < sizeof(inPlace_)) {
        std::memcpy(inPlace_, directory.data(), directory.size());
        std::memcpy(inPlace_ + directory.size(), name.data(), name.size());
        inPlace_[length] = '\0';
        return;
    }
    long_.reserve(length);
    long_.append(directory).append(name);
    path_ = long_.c_str();
}

}  // namespace Kalvor
}  // namespace Vendor

// A side-data log's path: the dump directory with the log's name after it.
#ifndef KALVOR_SRC_JOINED_PATH_H
#define KALVOR_SRC_JOINED_PATH_H

#include <cstddef>
#include <string>
#include <string_view>

namespace Vendor {
namespace Kalvor {

// Built in a buffer of its own, without allocating, when directory and name
// fit it together; these paths have no length limit, so a longer one is
// built on the heap, byte for byte the same. Neither copied nor moved: the
// path may point into the object itself.
class JoinedPath {
public:
    // The frame dumps' paths stop at the same length.
    static constexpr size_t kInPlaceSize = 256;

    JoinedPath(const std::string& directory, std::string_view name);
    JoinedPath(const JoinedPath&) = delete;
    JoinedPath& operator=(const JoinedPath&) = delete;

    const char* c_str() const { return path_; }

private:
    char inPlace_[kInPlaceSize];
    std::string long_;
    const char* path_;
};

}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_SRC_JOINED_PATH_H

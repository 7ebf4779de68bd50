#include "OutputFile.h"

#include <cerrno>
#include <cstring>

#include "InputFile.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {

OutputFile::~OutputFile() {
    if (file_ != nullptr && !standardOutput_) {
        std::fclose(file_);
    }
}

Status OutputFile::Open(const std::string& path) {
    standardOutput_ = path == "-";
    name_ = standardOutput_ ? "standard output" : path;
    file_ = standardOutput_ ? stdout : std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        return Status::Failure(Shown(path) + ": " + std::strerror(errno));
    }
    return Status::Ok();
}

Status OutputFile::Close() {
    FILE* file = file_;
    file_ = nullptr;
    const bool failed = std::ferror(file) != 0;
    const int closed = standardOutput_ ? std::fflush(file) : std::fclose(file);
    if (failed || closed != 0) {
        return Status::Failure(Shown(name_) + ": write failed" +
                               (closed != 0 ? std::string(": ") + std::strerror(errno) : ""));
    }
    return Status::Ok();
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

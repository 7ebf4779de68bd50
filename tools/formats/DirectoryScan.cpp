#include "DirectoryScan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "InputFile.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {

Status ScanDirectory(const std::string& dir, std::vector<ScannedFile>& files) {
    files.clear();
    DIR* handle = opendir(dir.c_str());
    if (handle == nullptr) {
        return Status::Failure(Shown(dir) + ": " + std::strerror(errno));
    }
    while (struct dirent* entry = readdir(handle)) {
        struct stat st;
        if (stat((dir + "/" + entry->d_name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        ScannedFile file;
        file.name = entry->d_name;
        file.bytes = static_cast<uint64_t>(st.st_size);
        file.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        file.isDump = ParseDumpName(file.name, file.dump);
        files.push_back(std::move(file));
    }
    closedir(handle);
    std::sort(files.begin(), files.end(),
              [](const ScannedFile& a, const ScannedFile& b) { return a.name < b.name; });
    return Status::Ok();
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

/*
 * Lists a directory's regular files by looking at each entry with lstat, so that a symbolic link
 * is judged as a link and not as what it points to. Kept files get their size, time, identity and
 * parsed name, links go to a list of their own where the caller passes one, and both lists end
 * sorted because readdir promises no order.
 */
#include "formats/DirectoryScan.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/InputFile.h"
#include "cli/TerminalText.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {

Status ScanDirectory(const std::string& dir, std::vector<ScannedFile>& files,
                     std::vector<ScannedLink>* links) {
    // Emptied before the directory is opened, so a failure cannot leave an earlier scan's entries.
    files.clear();
    if (links != nullptr) {
        links->clear();
    }
    DIR* handle = opendir(dir.c_str());
    if (handle == nullptr) {
        return Status::Failure(TerminalText(dir) + ": " + std::strerror(errno));
    }
    while (struct dirent* entry = readdir(handle)) {
        const std::string path = dir + "/" + entry->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
            continue;
        }
        if (S_ISLNK(st.st_mode) && links != nullptr) {
            std::string target(4096, '\0');
            const ssize_t n = readlink(path.c_str(), &target[0], target.size());
            // readlink returns a length and writes no terminator, so the padding is cut here; a
            // failed call leaves an empty target.
            target.resize(n > 0 ? static_cast<size_t>(n) : 0);
            links->push_back({entry->d_name, target});
        }
        if (!S_ISREG(st.st_mode)) {
            continue;
        }
        ScannedFile file;
        file.name = entry->d_name;
        file.bytes = static_cast<uint64_t>(st.st_size);
        // Widened before multiplying, so that a 32-bit time_t cannot overflow: 2 s and 5 ns give
        // 2000000005.
        file.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        file.isDump = ParseDumpName(file.name, file.dump);
        file.identity = {st.st_dev, st.st_ino};
        files.push_back(std::move(file));
    }
    closedir(handle);
    std::sort(files.begin(), files.end(),
              [](const ScannedFile& a, const ScannedFile& b) { return a.name < b.name; });
    if (links != nullptr) {
        std::sort(links->begin(), links->end(),
                  [](const ScannedLink& a, const ScannedLink& b) { return a.name < b.name; });
    }
    return Status::Ok();
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

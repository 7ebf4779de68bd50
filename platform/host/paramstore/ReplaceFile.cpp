#include "ReplaceFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace Vendor {
namespace Kalvor {
namespace Host {
namespace {

// Writes all of `data`. A short write is followed by another one, which says
// why (EFBIG past the file-size limit, ENOSPC on a full disk): errno is
// then the write's own, not whatever an earlier call left there.
bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            errno = n == 0 ? EIO : errno;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int ReplaceFile(const std::string& path, std::string tempTemplate, const std::string& data) {
    int fd = mkstemp(&tempTemplate[0]);
    if (fd < 0) {
        return errno;
    }
    int error = fchmod(fd, 0600) == 0 && WriteAll(fd, data) ? 0 : errno;
    if (close(fd) != 0 && error == 0) {
        error = errno;  // a write error reported late (NFS, quotas)
    }
    if (error == 0 && std::rename(tempTemplate.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        unlink(tempTemplate.c_str());
    }
    return error;
}

}  // namespace Host
}  // namespace Kalvor
}  // namespace Vendor

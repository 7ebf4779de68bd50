/*
 * Opens the files a tool reads and judges them by the opened descriptor, so what is checked is
 * what gets read even if the name changes meanwhile. An open that fails goes through a second look
 * at the name, which only words the message. The size and identity come from that same descriptor;
 * collected identities let RefuseInputAsOutput compare files rather than names, which has to
 * happen before the output is opened. ReadToEnd works on a descriptor its caller opened and leaves
 * it open.
 */
#include "cli/InputFile.h"
#include "cli/TerminalText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Vendor {
namespace Kalvor {
namespace Tools {

const char* KindOfFile(mode_t mode) {
    return S_ISDIR(mode)    ? "a directory"
           : S_ISFIFO(mode) ? "a FIFO"
           : S_ISLNK(mode)  ? "a symbolic link"
           : S_ISSOCK(mode) ? "a socket"
                            : "a device";
}

Status RefusedLink(const std::string& path) {
    return Status::Failure(TerminalText(path) + ": a symbolic link, not followed");
}

// "a/b" gives "a", "/x" gives "/" rather than an empty string, and a bare "x" gives ".".
std::string ParentDirectory(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

Status OpenFailure(const std::string& path, int error) {
    struct stat link;
    // lstat looks at the name itself, where stat would follow the link. It may overwrite errno,
    // which is why the open's error comes in as a parameter.
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
        return Status::Failure(TerminalText(path) + ": " + std::strerror(error));
    }
    struct stat dir;
    if (error == EACCES && link.st_uid != geteuid() &&
        stat(ParentDirectory(path).c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX) != 0) {
        return Status::Failure(TerminalText(path) + ": a symbolic link of another user (uid " +
                               std::to_string(link.st_uid) + ") in a sticky directory: " +
                               std::strerror(error) + "; remove it or name the file it leads to");
    }
    return Status::Failure(TerminalText(path) + ": a symbolic link: " + std::strerror(error));
}

Status OpenRegularFile(const std::string& path, int& fd, uint64_t& bytes, FileIdentity& identity,
                       FinalLink link) {
    const int noFollow = link == FinalLink::kRefuse ? O_NOFOLLOW : 0;
    // O_NOFOLLOW concerns the last name alone; links among the directories before it are still
    // followed.
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | noFollow);
    if (fd < 0) {
        const int error = errno;
        struct stat named;
        // ELOOP also comes from too many links along the path, so lstat confirms that the last
        // name is a link before the message says so.
        if (error == ELOOP && noFollow != 0 && lstat(path.c_str(), &named) == 0 &&
            S_ISLNK(named.st_mode)) {
            return RefusedLink(path);
        }
        return OpenFailure(path, error);
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        // close may change errno, hence the copy above. Setting fd to -1 keeps a caller from
        // closing a number that may by then belong to another file.
        close(fd);
        fd = -1;
        return Status::Failure(TerminalText(path) + ": " + std::strerror(error));
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        fd = -1;
        return Status::Failure(TerminalText(path) + ": not a regular file (" +
                               KindOfFile(st.st_mode) + ")");
    }
    // Reads of a regular file never wait anyway; blocking again keeps
    // every later read plain.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) {
        (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    // Size and identity are filled in only on success; the failures above leave both as the caller
    // had them.
    bytes = static_cast<uint64_t>(st.st_size);
    identity = {st.st_dev, st.st_ino};
    return Status::Ok();
}

Status OpenRegularStream(const std::string& path, FILE*& stream, FinalLink link) {
    int fd = -1;
    uint64_t bytes = 0;
    FileIdentity identity;
    if (Status status = OpenRegularFile(path, fd, bytes, identity, link); !status.ok()) {
        return status;
    }
    FILE* opened = fdopen(fd, "rb");
    if (opened == nullptr) {
        const int error = errno;
        // Until fdopen succeeds the descriptor is still owned here; afterwards the stream owns it
        // and fclose closes both.
        close(fd);
        return Status::Failure(TerminalText(path) + ": " + std::strerror(error));
    }
    stream = opened;
    return Status::Ok();
}

Status ReadToEnd(int fd, const std::string& path,
                 void (*piece)(void* context, const uint8_t* data, size_t length), void* context) {
    uint8_t buffer[64 * 1024];
    while (true) {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        // A signal came before any byte was read: nothing is lost, so the read is simply repeated.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return Status::Failure(TerminalText(path) + ": " + std::strerror(errno));
        }
        if (n == 0) {
            return Status::Ok();
        }
        // A read may return fewer bytes than asked for, so a short piece is no sign of the end.
        // The next read reuses the buffer: `piece` has to copy whatever it keeps.
        piece(context, buffer, static_cast<size_t>(n));
    }
}

Status RefuseInputAsOutput(const std::string& output, const std::vector<FileIdentity>& inputs) {
    struct stat st;
    const bool standardOutput = output == "-";
    if ((standardOutput ? fstat(STDOUT_FILENO, &st) : stat(output.c_str(), &st)) != 0) {
        return Status::Ok();  // nothing there yet: it cannot be an input
    }
    // Inode numbers are unique only within one device, so both halves are compared.
    const FileIdentity identity{st.st_dev, st.st_ino};
    for (const FileIdentity& input : inputs) {
        if (input == identity) {
            return Status::Failure(
                (standardOutput ? std::string("standard output") : TerminalText(output)) +
                " is one of the inputs: writing it would destroy them; "
                "choose another output");
        }
    }
    return Status::Ok();
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

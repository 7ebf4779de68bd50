// Opening a file a tool reads: only a regular file, and never a wait on the
// way. A FIFO at a dump name would block open() until a writer came, and a
// device could be read forever; both are refused with a message instead.
#ifndef KALVOR_TOOLS_CLI_INPUT_FILE_H
#define KALVOR_TOOLS_CLI_INPUT_FILE_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Status.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {

// Where a file lives: two names for one file have the same identity.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity& other) const {
        return device == other.device && inode == other.inode;
    }
};

// Whether a final symbolic link is followed. A file the user named is read
// as named; one a tool finds by its name in a dump directory, which others
// may share, is not read through a link planted there.
enum class FinalLink { kFollow, kRefuse };

// Opens `path` for reading without blocking, then makes sure it is a
// regular file; sets `fd` (blocking again, close-on-exec), its size and its
// identity. A failure names the file, escaped for the terminal.
Status OpenRegularFile(const std::string& path, int& fd, uint64_t& bytes, FileIdentity& identity,
                       FinalLink link = FinalLink::kFollow);

// OpenRegularFile, then a stdio stream on the descriptor, for what is read
// a line or a byte at a time (the side-data logs). `stream` is set only on
// success; the caller closes it.
Status OpenRegularStream(const std::string& path, FILE*& stream,
                         FinalLink link = FinalLink::kFollow);

// What a file that is not a regular one is, for a message: "a directory",
// "a FIFO", "a symbolic link", "a socket" or "a device".
const char* KindOfFile(mode_t mode);

// The directory that holds `path`'s last name: "." for a bare name.
std::string ParentDirectory(const std::string& path);

// The failure of an open of `path` with `error`. Where the name is a
// symbolic link the message says so: in a sticky directory the system
// refuses to follow another user's link (EACCES), and a bare "Permission
// denied" would send the user to the file the link leads to instead of
// the link someone planted.
Status OpenFailure(const std::string& path, int error);

// "PATH: a symbolic link, not followed", PATH escaped.
Status RefusedLink(const std::string& path);

// Reads `fd` (of the file `path`) to its end in pieces, handing each to
// `piece`; a failure naming the file when a read fails. Memory is the one
// piece, whatever the file's size.
Status ReadToEnd(int fd, const std::string& path,
                 void (*piece)(void* context, const uint8_t* data, size_t length), void* context);

// Refuses to write `output` when it is one of `inputs` (the same file under
// any name, links included): opening it for writing would empty the input
// before a byte of it is read. "-" is standard output, checked likewise.
// Nothing is opened or created.
Status RefuseInputAsOutput(const std::string& output, const std::vector<FileIdentity>& inputs);

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_CLI_INPUT_FILE_H

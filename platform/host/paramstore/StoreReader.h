// The store file of a parameter directory, found, checked and mapped for
// reading: every process of the user shares it, the way the platform's
// parameter service keeps its parameters in shared memory.
//
// Change the store only through StoreSetter (kalvor-param set, unset,
// restore). A store truncated or rewritten in place by anything else can
// fault a process that reads it at that moment (SIGBUS); readers notice a
// store of the wrong size at their next look at the file and stop reading it.
#ifndef KALVOR_PLATFORM_HOST_PARAMSTORE_STORE_READER_H
#define KALVOR_PLATFORM_HOST_PARAMSTORE_STORE_READER_H

#include <sys/stat.h>

#include <string>

#include "StoreFormat.h"
#include "StoreImage.h"

namespace Vendor {
namespace Kalvor {
namespace Host {

// KALVOR_PARAM_DIR, else the per-user default; empty when there is none
// (no home, or a KALVOR_PARAM_DIR of separators only).
std::string ParameterDir();
// Why ParameterDir is empty, naming what KALVOR_PARAM_DIR holds.
std::string NoParameterDirText();
// The store file in `dir`.
std::string StorePath(const std::string& dir);

// The directory may hold the store only when nobody else can change it.
Status CheckStoreDirectory(const std::string& dir);
// Owner, mode and layout of an open store file, read without mapping it so
// that a short file cannot fault; `st` describes the file afterwards.
Status CheckStoreFile(int fd, const std::string& path, struct stat& st);

// Opens the store file at `path` for reading after checking its directory,
// owner, mode and layout, without blocking on a FIFO or following a link.
// When ok, `*fd` is open (the caller closes it) and `*st` describes the file.
Status OpenStoreFile(const std::string& path, int* fd, struct stat* st);

// A read-only mapping of one store file, or a view of an image in memory.
class StoreReader : public StoreView {
public:
    StoreReader() = default;
    ~StoreReader();
    StoreReader(const StoreReader&) = delete;
    StoreReader& operator=(const StoreReader&) = delete;

    // Maps the store at `path` after checking its owner, mode and layout;
    // a refusal's message says what was found.
    Status Open(const std::string& path);
    // Reads an image in memory instead (a mapping made by Open is let go).
    void View(const unsigned char* base);

private:
    bool mapped_ = false;  // ours to unmap
};

}  // namespace Host
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_PLATFORM_HOST_PARAMSTORE_STORE_READER_H

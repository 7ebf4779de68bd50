#include "StoreReplacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ReplaceFile.h"
#include "StoreImage.h"
#include "StoreLayout.h"
#include "StoreReader.h"

namespace Vendor {
namespace Kalvor {
namespace Host {
namespace {

// Stores being built, named by mkstemp, before they are put in place.
constexpr char kTempPrefix[] = ".parameters.";
constexpr size_t kTempSuffixLength = 6;

// The parameters a store file holds, read with pread, so that a file shorter
// than its layout cannot fault; what lies beyond its end reads as unset.
void CarryOver(int fd, unsigned char* image) {
    std::string old(kStoreSize, '\0');
    ssize_t n = pread(fd, &old[0], old.size(), 0);
    if (n < static_cast<ssize_t>(sizeof(StoreHeader))) {
        return;
    }
    const StoreHeader* header = reinterpret_cast<const StoreHeader*>(old.data());
    if (std::memcmp(header->magic, kStoreMagic, sizeof(kStoreMagic)) != 0 ||
        header->version != kStoreVersion || header->headerSize != sizeof(StoreHeader) ||
        header->slotCount != kStoreSlotCount || header->slotSize != sizeof(StoreSlot)) {
        return;
    }
    StoreView reader;
    reader.View(reinterpret_cast<const unsigned char*>(old.data()));
    reader.ForEach([&](const std::string& name, const std::string& value) {
        if (IsValidParameterName(name)) {
            (void)SetInImage(image, name, value);
        }
    });
}

}  // namespace

Status PutStoreInPlace(const std::string& dir, const std::string& image) {
    const std::string path = StorePath(dir);
    int error =
        ReplaceFile(path, dir + "/" + kTempPrefix + std::string(kTempSuffixLength, 'X'), image);
    if (error != 0) {
        return Status(error == EISDIR ? StoreStatus::kNotAStore : StoreStatus::kIoError,
                      path + ": " + std::strerror(error));
    }
    return Status();
}

Status ReplaceStore(const std::string& dir, int oldFd, bool carryOver) {
    std::string image(kStoreSize, '\0');
    unsigned char* base = reinterpret_cast<unsigned char*>(&image[0]);
    FormatStoreImage(base);
    if (carryOver && oldFd >= 0) {
        CarryOver(oldFd, base);
    }
    return PutStoreInPlace(dir, image);
}

// Called with the setters' lock held, so none of them is still being built.
void RemoveStaleTemporaries(const std::string& dir) {
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) {
        return;
    }
    const size_t prefixLength = sizeof(kTempPrefix) - 1;
    while (struct dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name.size() == prefixLength + kTempSuffixLength &&
            name.compare(0, prefixLength, kTempPrefix) == 0) {
            unlinkat(dirfd(listing), name.c_str(), 0);
        }
    }
    closedir(listing);
}

uint32_t ChangeCounterOf(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return 0;
    }
    struct stat st;
    StoreHeader header;
    bool usable = CheckStoreFile(fd, path, st).ok() &&
                  pread(fd, &header, sizeof(header), 0) == static_cast<ssize_t>(sizeof(header));
    close(fd);
    return usable ? header.changeCounter : 0;
}

}  // namespace Host
}  // namespace Kalvor
}  // namespace Vendor

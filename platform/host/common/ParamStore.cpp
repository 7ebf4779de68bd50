#include "ParamStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "ReplaceFile.h"
#include "UserDirs.h"

namespace Vendor {
namespace Kalvor {
namespace HostPlatform {
namespace {

constexpr char kMagic[8] = {'K', 'A', 'L', 'V', 'P', 'A', 'R', 'M'};
constexpr uint32_t kVersion = 1;
constexpr char kStoreFileName[] = "parameters.store";
// Setters of all processes take turns on this file: it stays in place when
// the store itself is replaced.
constexpr char kLockFileName[] = "parameters.lock";
// Stores being built, named by mkstemp, before they are put in place.
constexpr char kTempPrefix[] = ".parameters.";
constexpr size_t kTempSuffixLength = 6;
constexpr size_t kWords = kMaxParameterValueLength / sizeof(uint64_t);
// A reader retries only while setters keep changing the copy it reads; after
// this many retries in a row it gives up rather than spin, and says so, so
// that the caller can keep the last value it read.
constexpr int kMaxReadAttempts = 100000;

struct Header {
    char magic[8];
    uint32_t version;
    uint32_t headerSize;
    uint32_t slotCount;
    uint32_t slotSize;
    uint32_t changeCounter;  // atomic: every set adds one
    uint32_t usedSlots;      // atomic: slots [0, usedSlots) hold names
    uint8_t reserved[32];
};
static_assert(sizeof(Header) == 64, "the header's layout is part of the file format");

// A value is kept twice. The sequence's low two bits say which copy readers
// take: 1 while a setter writes copy 0 (readers take copy 1), otherwise copy
// 0. A setter writes copy 0, then copy 1, and leaves the sequence at a
// multiple of 4. So a setter that stalls or dies mid-write never holds
// readers up: they read the copy it is not writing, and retry only when the
// sequence moves under them.
struct Slot {
    uint32_t sequence;       // atomic
    uint8_t nameLength;      // written once, before the slot is published
    uint8_t valueLength[2];  // atomic, one per copy
    uint8_t reserved;
    uint64_t name[kWords];      // written once, before the slot is published
    uint64_t value[2][kWords];  // atomic words
};
static_assert(sizeof(Slot) == 296, "the slot's layout is part of the file format");

constexpr uint32_t kPhaseMask = 3;
constexpr uint32_t kWritingCopy0 = 1;  // readers take copy 1
constexpr uint32_t kWritingCopy1 = 2;  // readers take copy 0, as when idle
// The slot's name is being written or cleared: it matches no name, so a
// reader looking for the old name or the new one passes it by, and never
// pairs one name with the other's value. A setter that dies meanwhile
// leaves a free slot.
constexpr uint32_t kRenaming = 3;

int CopyForReaders(uint32_t sequence) {
    return (sequence & kPhaseMask) == kWritingCopy0 ? 1 : 0;
}

constexpr size_t kStoreSize = sizeof(Header) + size_t{kStoreSlotCount} * sizeof(Slot);
static_assert(kStoreSize == kStoreFileSize, "the header states the file's size");

Header* HeaderOf(unsigned char* base) {
    return reinterpret_cast<Header*>(base);
}
Slot* SlotOf(unsigned char* base, uint32_t index) {
    return reinterpret_cast<Slot*>(base + sizeof(Header)) + index;
}

std::string Describe(const char* what, const std::string& path) {
    return path + ": " + what;
}

// The directory may hold the store only when nobody else can change it.
StoreStatus CheckDirectory(const std::string& dir, std::string* detail) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) {
        if (detail != nullptr) {
            *detail = Describe(std::strerror(errno), dir);
        }
        return errno == ENOENT ? StoreStatus::kMissing : StoreStatus::kIoError;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 022) != 0) {
        if (detail != nullptr) {
            *detail = Describe(!S_ISDIR(st.st_mode)     ? "not a directory"
                               : st.st_uid != geteuid() ? "directory owned by another user"
                                                        : "directory writable by group or others",
                               dir);
        }
        return S_ISDIR(st.st_mode) ? StoreStatus::kUnsafe : StoreStatus::kIoError;
    }
    return StoreStatus::kOk;
}

// Owner, mode and layout of an open store file, read without mapping it so
// that a short file cannot fault.
StoreStatus CheckStoreFile(int fd, const std::string& path, struct stat& st, std::string* detail) {
    auto refuse = [&](StoreStatus status, const char* what) {
        if (detail != nullptr) {
            *detail = Describe(what, path);
        }
        return status;
    };
    if (fstat(fd, &st) != 0) {
        return refuse(StoreStatus::kIoError, std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        return refuse(StoreStatus::kNotAStore, "not a regular file");
    }
    if (st.st_uid != geteuid()) {
        return refuse(StoreStatus::kUnsafe, "owned by another user");
    }
    if ((st.st_mode & 022) != 0) {
        return refuse(StoreStatus::kUnsafe, "writable by group or others");
    }
    Header header;
    ssize_t n = pread(fd, &header, sizeof(header), 0);
    if (n < 0) {
        return refuse(StoreStatus::kIoError, std::strerror(errno));
    }
    size_t got = static_cast<size_t>(n);
    if (got == 0) {
        return refuse(StoreStatus::kNotAStore, "empty file, not a parameter store");
    }
    if (std::memcmp(&header, kMagic, got < sizeof(kMagic) ? got : sizeof(kMagic)) != 0) {
        return refuse(StoreStatus::kNotAStore, "not a parameter store");
    }
    if (got < sizeof(header)) {
        return refuse(StoreStatus::kTruncated, "truncated parameter store");
    }
    if (header.version != kVersion) {
        return refuse(StoreStatus::kOtherVersion, "parameter store of another version");
    }
    if (header.headerSize != sizeof(Header) || header.slotCount != kStoreSlotCount ||
        header.slotSize != sizeof(Slot) || header.usedSlots > kStoreSlotCount) {
        return refuse(StoreStatus::kCorrupt, "corrupt parameter store header");
    }
    if (static_cast<size_t>(st.st_size) != kStoreSize) {
        return refuse(StoreStatus::kTruncated, "parameter store of the wrong size");
    }
    return StoreStatus::kOk;
}

// Copies `length` bytes word by word; `out` has room for whole words up to
// kMaxParameterValueLength. Acquire loads: the sequence read after them
// cannot be read before them, and a word a setter wrote after raising the
// sequence brings the raised sequence with it. This is the sequence lock in
// the form the memory model (and ThreadSanitizer) checks, with no stand-alone
// fence.
void LoadWords(const uint64_t* words, size_t length, char* out) {
    size_t count = (length + sizeof(uint64_t) - 1) / sizeof(uint64_t);
    for (size_t i = 0; i < count; ++i) {
        uint64_t word = __atomic_load_n(&words[i], __ATOMIC_ACQUIRE);
        std::memcpy(out + i * sizeof(uint64_t), &word, sizeof(word));
    }
}

void StoreWords(uint64_t* words, const char* data, size_t length) {
    uint64_t copy[kWords] = {};
    std::memcpy(copy, data, length);
    // Release stores, the counterpart of LoadWords: a reader that sees a
    // word also sees the sequence the setter raised before writing it.
    for (size_t i = 0; i < kWords; ++i) {
        __atomic_store_n(&words[i], copy[i], __ATOMIC_RELEASE);
    }
}

// A name is written once, before its slot is published; in a reader's own
// copy of a store it may be rewritten while the reader looks, which the
// reader's generation check catches. Acquire loads either way, so that
// whatever the reader checks after the comparison is read after it. The
// words are compared in registers (names are stored zero-padded to whole
// words): comparing words just copied to the stack would stall on store
// forwarding at every read.
bool NameIs(const Slot* slot, const char* name, size_t length) {
    if (__atomic_load_n(&slot->nameLength, __ATOMIC_ACQUIRE) != length) {
        return false;
    }
    for (size_t offset = 0; offset < length; offset += sizeof(uint64_t)) {
        uint64_t wanted = 0;
        if (length - offset >= sizeof(uint64_t)) {
            std::memcpy(&wanted, name + offset, sizeof(wanted));  // one load
        } else {
            // The tail, assembled in a register as memcpy would lay it out.
            for (size_t i = 0; offset + i < length; ++i) {
                const uint64_t byte = static_cast<unsigned char>(name[offset + i]);
                wanted |= byte << (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 8 * i : 56 - 8 * i);
            }
        }
        if (__atomic_load_n(&slot->name[offset / sizeof(uint64_t)], __ATOMIC_ACQUIRE) != wanted) {
            return false;
        }
    }
    return true;
}

// A slot no name holds: its name was unset, or a setter died renaming it.
// Setters only; the caller holds flock.
bool IsFree(const Slot* slot) {
    return __atomic_load_n(&slot->nameLength, __ATOMIC_ACQUIRE) == 0 ||
           (__atomic_load_n(&slot->sequence, __ATOMIC_ACQUIRE) & kPhaseMask) == kRenaming;
}

void WriteCopy(Slot* slot, int copy, const char* data, size_t length) {
    __atomic_store_n(&slot->valueLength[copy], static_cast<uint8_t>(length), __ATOMIC_RELEASE);
    StoreWords(slot->value[copy], data, length);
}

// Copy writes before the new sequence are seen with it (release); copy
// writes after it are release stores themselves, so none is seen without it.
void SetSequence(Slot* slot, uint32_t sequence) {
    __atomic_store_n(&slot->sequence, sequence, __ATOMIC_RELEASE);
}

// Writes the value into both copies; the caller holds flock.
void WriteValue(Slot* slot, const char* value, size_t length) {
    uint32_t sequence = __atomic_load_n(&slot->sequence, __ATOMIC_RELAXED);
    uint32_t base = sequence & ~kPhaseMask;
    if ((sequence & kPhaseMask) >= kWritingCopy1) {
        // A setter died while writing copy 1: readers still take the whole
        // copy 0; mend copy 1 from it before pointing readers there.
        char whole[kMaxParameterValueLength];
        size_t kept = slot->valueLength[0] <= kMaxParameterValueLength ? slot->valueLength[0] : 0;
        LoadWords(slot->value[0], kept, whole);
        WriteCopy(slot, 1, whole, kept);
        base += kPhaseMask + 1;
        SetSequence(slot, base);
    }
    // A setter that died while writing copy 0 left readers on copy 1: start there.
    SetSequence(slot, base + kWritingCopy0);
    WriteCopy(slot, 0, value, length);
    SetSequence(slot, base + kWritingCopy1);
    WriteCopy(slot, 1, value, length);
    __atomic_store_n(&slot->sequence, base + kPhaseMask + 1, __ATOMIC_RELEASE);
}

// Gives `slot` to `name` with `value` (an empty name frees it), under
// kRenaming; the caller holds flock.
void Rename(Slot* slot, const char* name, size_t nameLength, const char* value,
            size_t valueLength) {
    const uint32_t base = __atomic_load_n(&slot->sequence, __ATOMIC_RELAXED) & ~kPhaseMask;
    SetSequence(slot, base + kRenaming);
    __atomic_store_n(&slot->nameLength, static_cast<uint8_t>(nameLength), __ATOMIC_RELEASE);
    StoreWords(slot->name, name, nameLength);
    WriteCopy(slot, 0, value, valueLength);
    WriteCopy(slot, 1, value, valueLength);
    SetSequence(slot, base + kPhaseMask + 1);
}

void FreeSlot(Slot* slot) {
    Rename(slot, "", 0, "", 0);
}

uint32_t UsedSlots(const unsigned char* base) {
    uint32_t used =
        __atomic_load_n(&reinterpret_cast<const Header*>(base)->usedSlots, __ATOMIC_ACQUIRE);
    return used < kStoreSlotCount ? used : kStoreSlotCount;
}

// Sets `name` in the store image at `base`; the caller serialises setters.
// A new name takes the first free slot, else the next unused one; the last
// one left is the dump switch's while the switch has none.
StoreStatus SetInImageLocked(unsigned char* base, const std::string& name,
                             const std::string& value) {
    Header* header = HeaderOf(base);
    const uint32_t used = UsedSlots(base);
    Slot* free = nullptr;
    uint32_t freeSlots = kStoreSlotCount - used;
    bool switchHasSlot = false;
    for (uint32_t i = 0; i < used; ++i) {
        Slot* slot = SlotOf(base, i);
        if (IsFree(slot)) {
            free = free == nullptr ? slot : free;
            ++freeSlots;
        } else if (NameIs(slot, name.data(), name.size())) {
            WriteValue(slot, value.data(), value.size());
            __atomic_fetch_add(&header->changeCounter, 1, __ATOMIC_RELEASE);
            return StoreStatus::kOk;
        } else {
            switchHasSlot =
                switchHasSlot || NameIs(slot, kDumpSwitchName, sizeof(kDumpSwitchName) - 1);
        }
    }
    const bool isSwitch = name == kDumpSwitchName;
    if (freeSlots == 0 || (freeSlots == 1 && !switchHasSlot && !isSwitch)) {
        return StoreStatus::kFull;
    }
    // Readers look at slots below usedSlots only: an unused slot is named
    // before it is counted in.
    Rename(free != nullptr ? free : SlotOf(base, used), name.data(), name.size(), value.data(),
           value.size());
    if (free == nullptr) {
        __atomic_store_n(&header->usedSlots, used + 1, __ATOMIC_RELEASE);
    }
    __atomic_fetch_add(&header->changeCounter, 1, __ATOMIC_RELEASE);
    return StoreStatus::kOk;
}

StoreStatus UnsetInImageLocked(unsigned char* base, const std::string& name) {
    const uint32_t used = UsedSlots(base);
    for (uint32_t i = 0; i < used; ++i) {
        Slot* slot = SlotOf(base, i);
        if (!IsFree(slot) && NameIs(slot, name.data(), name.size())) {
            FreeSlot(slot);
            __atomic_fetch_add(&HeaderOf(base)->changeCounter, 1, __ATOMIC_RELEASE);
            return StoreStatus::kOk;
        }
    }
    return StoreStatus::kNotSet;
}

void FormatImageMemory(unsigned char* base) {
    std::memset(base, 0, kStoreSize);
    Header* header = HeaderOf(base);
    std::memcpy(header->magic, kMagic, sizeof(kMagic));
    header->version = kVersion;
    header->headerSize = sizeof(Header);
    header->slotCount = kStoreSlotCount;
    header->slotSize = sizeof(Slot);
}

// The parameters a store file holds, read with pread, so that a file shorter
// than its layout cannot fault; what lies beyond its end reads as unset.
void CarryOver(int fd, unsigned char* image) {
    std::string old(kStoreSize, '\0');
    ssize_t n = pread(fd, &old[0], old.size(), 0);
    if (n < static_cast<ssize_t>(sizeof(Header))) {
        return;
    }
    StoreReader reader;
    reader.View(reinterpret_cast<const unsigned char*>(old.data()));
    const Header* header = reinterpret_cast<const Header*>(old.data());
    if (std::memcmp(header->magic, kMagic, sizeof(kMagic)) != 0 || header->version != kVersion ||
        header->headerSize != sizeof(Header) || header->slotCount != kStoreSlotCount ||
        header->slotSize != sizeof(Slot)) {
        return;
    }
    reader.ForEach([&](const std::string& name, const std::string& value) {
        if (IsValidParameterName(name)) {
            (void)SetInImageLocked(image, name, value);
        }
    });
}

// Writes the store image under a temporary name and renames it into place,
// so that no reader ever sees a store without its header, or one shorter
// than its mapping. On failure the old store stays as it was. The caller
// holds the setters' lock, so no temporary of another setter is in the way.
StoreStatus PutInPlace(const std::string& dir, const std::string& path, const std::string& image,
                       std::string* detail) {
    int error =
        ReplaceFile(path, dir + "/" + kTempPrefix + std::string(kTempSuffixLength, 'X'), image);
    if (error != 0) {
        if (detail != nullptr) {
            *detail = Describe(std::strerror(error), path);
        }
        return error == EISDIR ? StoreStatus::kNotAStore : StoreStatus::kIoError;
    }
    return StoreStatus::kOk;
}

// Replaces a store that cannot be used (of another layout, shrunk or grown
// in place, writable by others) as a whole instead of refusing it for ever.
// The parameters of a store that is ours but of the wrong size are carried
// over. The caller holds the setters' lock.
StoreStatus ReplaceStore(const std::string& dir, const std::string& path, int oldFd, bool carryOver,
                         std::string* detail) {
    std::string image(kStoreSize, '\0');
    unsigned char* base = reinterpret_cast<unsigned char*>(&image[0]);
    FormatImageMemory(base);
    if (carryOver && oldFd >= 0) {
        CarryOver(oldFd, base);
    }
    return PutInPlace(dir, path, image, detail);
}

// Temporary stores left by setters that died while building one. Called with
// the setters' lock held, so none of them is still being built.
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

// The process that holds a flock on `inode`, from the kernel's lock table,
// as "process PID (NAME)"; empty when it cannot be told.
std::string LockHolder(ino_t inode) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, advisory, access, pid, device;
        fields >> number >> kind;
        if (kind == "->") {
            continue;  // a waiter, not the holder
        }
        fields >> advisory >> access >> pid >> device;
        size_t colon = device.rfind(':');
        if (kind != "FLOCK" || colon == std::string::npos ||
            device.substr(colon + 1) != std::to_string(inode)) {
            continue;
        }
        std::ifstream comm("/proc/" + pid + "/comm");
        std::string name;
        std::getline(comm, name);
        return "process " + pid + (name.empty() ? "" : " (" + name + ")");
    }
    return std::string();
}

// Takes the setters' lock of `dir`, waiting at most `timeoutMs`. Returns the
// locked descriptor, or -1 with `detail` saying why (and who holds it).
int LockSetters(const std::string& dir, int timeoutMs, std::string* detail) {
    const std::string path = dir + "/" + kLockFileName;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        if (detail != nullptr) {
            *detail = Describe(fd < 0 ? std::strerror(errno) : "lock file not a file of the user's",
                               path);
        }
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    const struct timespec pause = {0, 5 * 1000 * 1000};
    for (int waited = 0;; waited += 5) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return fd;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            break;
        }
        if (waited >= timeoutMs) {
            errno = ETIMEDOUT;
            break;
        }
        nanosleep(&pause, nullptr);
    }
    if (detail != nullptr) {
        std::string holder = errno == ETIMEDOUT ? LockHolder(st.st_ino) : std::string();
        *detail =
            Describe(errno == ETIMEDOUT ? "another setter holds the lock" : std::strerror(errno),
                     path) +
            (errno == ETIMEDOUT ? " after " + std::to_string(timeoutMs) + " ms" : "") +
            (holder.empty() ? "" : ": " + holder);
    }
    close(fd);
    return -1;
}

}  // namespace

const char* DescribeStatus(StoreStatus status) {
    switch (status) {
        case StoreStatus::kOk:
            return "ok";
        case StoreStatus::kMissing:
            return "no parameter store";
        case StoreStatus::kNotAStore:
            return "not a parameter store";
        case StoreStatus::kOtherVersion:
            return "parameter store of another version";
        case StoreStatus::kTruncated:
            return "truncated parameter store";
        case StoreStatus::kCorrupt:
            return "corrupt parameter store";
        case StoreStatus::kUnsafe:
            return "parameter store others could change";
        case StoreStatus::kIoError:
            return "parameter store cannot be used";
        case StoreStatus::kInvalidName:
            return "invalid name: 1 to 96 characters of A-Z a-z 0-9 . _ -";
        case StoreStatus::kValueTooLong:
            return "value longer than 96 bytes";
        case StoreStatus::kFull:
            return "parameter store full (256 names, one kept for vendor.video.mntn): "
                   "'kalvor-param unset NAME' frees a slot";
        case StoreStatus::kNotSet:
            return "not set";
    }
    return "unknown";
}

std::string ParameterDir() {
    const char* dir = std::getenv("KALVOR_PARAM_DIR");
    if (dir != nullptr && dir[0] != '\0') {
        return WithoutTrailingSlashes(dir);
    }
    std::string state = DefaultKalvorStateDir();
    return state.empty() ? state : state + "/param";
}

std::string StorePath(const std::string& dir) {
    return dir + "/" + kStoreFileName;
}

bool IsValidParameterName(const std::string& name) {
    if (name.empty() || name.size() > kMaxParameterNameLength) {
        return false;
    }
    for (char c : name) {
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && c != '.' && c != '_' && c != '-') {
            return false;
        }
    }
    return true;
}

StoreReader::~StoreReader() {
    if (base_ != nullptr && size_ != 0) {
        munmap(base_, size_);
    }
}

StoreStatus OpenStoreFile(const std::string& path, int* fd, struct stat* st, std::string* detail) {
    size_t slash = path.find_last_of('/');
    StoreStatus status =
        CheckDirectory(slash == std::string::npos ? "." : path.substr(0, slash), detail);
    if (status != StoreStatus::kOk) {
        return status;
    }
    // Without blocking: a FIFO at the store's path must not stop the reader.
    *fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (*fd < 0) {
        if (detail != nullptr) {
            *detail = Describe(std::strerror(errno), path);
        }
        return errno == ENOENT ? StoreStatus::kMissing : StoreStatus::kIoError;
    }
    status = CheckStoreFile(*fd, path, *st, detail);
    if (status != StoreStatus::kOk) {
        close(*fd);
        *fd = -1;
    }
    return status;
}

void FormatStoreImage(unsigned char* base) {
    FormatImageMemory(base);
}

void RefillStoreImage(unsigned char* base, const StoreReader& from, bool fresh) {
    const uint32_t used = from.SlotsInUse();
    for (uint32_t i = 0; i < used; ++i) {
        char name[kMaxParameterNameLength];
        char value[kMaxParameterValueLength];
        size_t nameLength = 0;
        size_t valueLength = 0;
        const StoreReader::SlotRead read =
            from.ReadSlotAt(i, name, &nameLength, value, &valueLength);
        Slot* mine = SlotOf(base, i);
        const bool same = !IsFree(mine) && NameIs(mine, name, nameLength);
        if (read == StoreReader::SlotRead::kValue) {
            if (same) {
                WriteValue(mine, value, valueLength);
            } else {
                Rename(mine, name, nameLength, value, valueLength);
            }
        } else if (read == StoreReader::SlotRead::kUnstable && same && !fresh) {
            // Setters keep changing it: the last whole value stays.
        } else if (!IsFree(mine)) {
            FreeSlot(mine);
        }
    }
    __atomic_store_n(&HeaderOf(base)->usedSlots, used, __ATOMIC_RELEASE);
}

StoreStatus StoreReader::Open(const std::string& path, std::string* detail) {
    int fd = -1;
    struct stat st;
    StoreStatus status = OpenStoreFile(path, &fd, &st, detail);
    if (status != StoreStatus::kOk) {
        return status;
    }
    void* base = mmap(nullptr, kStoreSize, PROT_READ, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) {
        status = StoreStatus::kIoError;
    } else {
        base_ = static_cast<unsigned char*>(base);
        size_ = kStoreSize;
    }
    close(fd);
    return status;
}

void StoreReader::View(const unsigned char* base) {
    base_ = const_cast<unsigned char*>(base);
    size_ = 0;  // not ours to unmap
}

// The name is compared (or copied) and the value copied between two equal
// readings of the sequence: a slot's name changes only under kRenaming, so
// a name and a value read together belong together.
StoreReader::SlotRead StoreReader::ReadSlot(uint32_t index, const char* wanted, size_t wantedLength,
                                            char* name, size_t* nameLength, char* value,
                                            size_t* valueLength) const {
    const Slot* slot = SlotOf(base_, index);
    for (int attempt = 0; attempt < kMaxReadAttempts; ++attempt) {
        uint32_t before = __atomic_load_n(&slot->sequence, __ATOMIC_ACQUIRE);
        if ((before & kPhaseMask) == kRenaming) {
            return SlotRead::kOtherName;  // changing hands: neither name is set here yet
        }
        if (wanted != nullptr && !NameIs(slot, wanted, wantedLength)) {
            // Names never move between slots: a name that is set, and not
            // being unset, is found here or not at all.
            return SlotRead::kOtherName;
        }
        if (name != nullptr) {
            size_t storedName = __atomic_load_n(&slot->nameLength, __ATOMIC_ACQUIRE);
            *nameLength = storedName <= kMaxParameterNameLength ? storedName : 0;
            LoadWords(slot->name, *nameLength, name);
        }
        const int copy = CopyForReaders(before);
        size_t stored = __atomic_load_n(&slot->valueLength[copy], __ATOMIC_ACQUIRE);
        size_t length = stored <= kMaxParameterValueLength ? stored : kMaxParameterValueLength;
        LoadWords(slot->value[copy], length, value);
        if (__atomic_load_n(&slot->sequence, __ATOMIC_RELAXED) != before) {
            continue;  // a setter moved on to the copy being read: again
        }
        if (name != nullptr && *nameLength == 0) {
            return SlotRead::kOtherName;  // a free slot
        }
        if (before == 0 || stored != length) {
            return SlotRead::kNoValue;  // never written, or a length beyond the limit
        }
        *valueLength = length;
        return SlotRead::kValue;
    }
    return SlotRead::kUnstable;
}

bool StoreReader::Read(const char* name, size_t nameLength, char* value, size_t* valueLength,
                       uint32_t* slotHint, bool* unstable) const {
    if (base_ == nullptr || nameLength == 0 || nameLength > kMaxParameterNameLength) {
        return false;
    }
    uint32_t used = __atomic_load_n(&HeaderOf(base_)->usedSlots, __ATOMIC_ACQUIRE);
    if (used > kStoreSlotCount) {
        return false;
    }
    auto found = [&](SlotRead read) {
        if (read == SlotRead::kUnstable && unstable != nullptr) {
            *unstable = true;
        }
        return read == SlotRead::kValue;
    };
    // A name keeps its slot until it is unset.
    if (slotHint != nullptr && *slotHint < used) {
        SlotRead read = ReadSlot(*slotHint, name, nameLength, nullptr, nullptr, value, valueLength);
        if (read != SlotRead::kOtherName) {
            return found(read);
        }
    }
    for (uint32_t i = 0; i < used; ++i) {
        SlotRead read = ReadSlot(i, name, nameLength, nullptr, nullptr, value, valueLength);
        if (read != SlotRead::kOtherName) {
            if (slotHint != nullptr) {
                *slotHint = i;
            }
            return found(read);
        }
    }
    return false;
}

void StoreReader::ForEach(
    const std::function<void(const std::string&, const std::string&)>& visit) const {
    const uint32_t used = SlotsInUse();
    for (uint32_t i = 0; i < used; ++i) {
        char name[kMaxParameterNameLength];
        char value[kMaxParameterValueLength];
        size_t nameLength = 0;
        size_t valueLength = 0;
        if (ReadSlotAt(i, name, &nameLength, value, &valueLength) == SlotRead::kValue) {
            visit(std::string(name, nameLength), std::string(value, valueLength));
        }
    }
}

uint32_t StoreReader::SlotsInUse() const {
    return base_ == nullptr ? 0 : UsedSlots(base_);
}

StoreReader::SlotRead StoreReader::ReadSlotAt(uint32_t index, char* name, size_t* nameLength,
                                              char* value, size_t* valueLength) const {
    return ReadSlot(index, nullptr, 0, name, nameLength, value, valueLength);
}

uint32_t StoreReader::ChangeCounter() const {
    return base_ == nullptr ? 0
                            : __atomic_load_n(&HeaderOf(base_)->changeCounter, __ATOMIC_ACQUIRE);
}

namespace {

// The directory made when `create`, checked, and the setters' lock taken:
// the descriptor to close to release it, or -1.
int PrepareToChange(const std::string& dir, bool create, int lockTimeoutMs, std::string* detail,
                    StoreStatus* status) {
    if (dir.empty() || (create && !MakeDirectories(dir, 0700))) {
        if (detail != nullptr) {
            *detail = Describe("cannot create the directory", dir);
        }
        *status = StoreStatus::kIoError;
        return -1;
    }
    *status = CheckDirectory(dir, detail);
    if (*status != StoreStatus::kOk) {
        return -1;
    }
    int lock = LockSetters(dir, lockTimeoutMs, detail);
    if (lock < 0) {
        *status = StoreStatus::kIoError;
        return -1;
    }
    RemoveStaleTemporaries(dir);
    return lock;
}

// Runs `change` on the store of `dir`, mapped writable, with the setters'
// lock held (the caller's). A missing store is made when `create`, and is
// kMissing otherwise; one that cannot be used is replaced, so that the
// switch can always be set, and turned off. A failure to open that may pass
// (descriptors, memory) replaces nothing.
StoreStatus ChangeLocked(const std::string& dir, bool create, std::string* detail,
                         const std::function<StoreStatus(unsigned char*)>& change) {
    const std::string path = StorePath(dir);
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT && !create) {
        return StoreStatus::kMissing;
    }
    struct stat st;
    StoreStatus status = fd < 0 ? StoreStatus::kMissing : CheckStoreFile(fd, path, st, detail);
    bool transient = fd < 0 && errno != ENOENT && errno != ELOOP && errno != EISDIR &&
                     errno != ENXIO && errno != EACCES;
    if (transient) {
        if (detail != nullptr) {
            *detail = Describe(std::strerror(errno), path);
        }
        status = StoreStatus::kIoError;
    } else if (status != StoreStatus::kOk && status != StoreStatus::kIoError) {
        bool ours = fd >= 0 && st.st_uid == geteuid() && (st.st_mode & 022) == 0;
        status = ReplaceStore(dir, path, fd, ours && status == StoreStatus::kTruncated, detail);
        if (fd >= 0) {
            close(fd);
        }
        fd = status == StoreStatus::kOk ? open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW) : -1;
        if (fd >= 0) {
            status = CheckStoreFile(fd, path, st, detail);
        } else if (status == StoreStatus::kOk) {
            status = StoreStatus::kIoError;
        }
    }
    if (status == StoreStatus::kOk) {
        void* mapped = mmap(nullptr, kStoreSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapped == MAP_FAILED) {
            if (detail != nullptr) {
                *detail = Describe(std::strerror(errno), path);
            }
            status = StoreStatus::kIoError;
        } else {
            status = change(static_cast<unsigned char*>(mapped));
            munmap(mapped, kStoreSize);
        }
    }
    if (fd >= 0) {
        close(fd);
    }
    return status;
}

// The change counter of the store at `path` when it is a usable one, else 0.
uint32_t ChangeCounterOf(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return 0;
    }
    struct stat st;
    Header header;
    bool usable = CheckStoreFile(fd, path, st, nullptr) == StoreStatus::kOk &&
                  pread(fd, &header, sizeof(header), 0) == static_cast<ssize_t>(sizeof(header));
    close(fd);
    return usable ? header.changeCounter : 0;
}

}  // namespace

StoreStatus SetParameter(const std::string& dir, const std::string& name, const std::string& value,
                         std::string* detail, int lockTimeoutMs) {
    if (!IsValidParameterName(name)) {
        return StoreStatus::kInvalidName;
    }
    if (value.size() > kMaxParameterValueLength) {
        return StoreStatus::kValueTooLong;
    }
    StoreStatus status;
    int lock = PrepareToChange(dir, true, lockTimeoutMs, detail, &status);
    if (lock < 0) {
        return status;
    }
    status = ChangeLocked(dir, true, detail,
                          [&](unsigned char* base) { return SetInImageLocked(base, name, value); });
    close(lock);  // the lock goes with it
    return status;
}

StoreStatus UnsetParameter(const std::string& dir, const std::string& name, std::string* detail,
                           int lockTimeoutMs) {
    if (!IsValidParameterName(name)) {
        return StoreStatus::kInvalidName;
    }
    struct stat st;
    if (dir.empty() || (lstat(StorePath(dir).c_str(), &st) != 0 && errno == ENOENT)) {
        return StoreStatus::kNotSet;  // no store: nothing is set, and nothing is made
    }
    StoreStatus status;
    int lock = PrepareToChange(dir, false, lockTimeoutMs, detail, &status);
    if (lock < 0) {
        return status;
    }
    status = ChangeLocked(dir, false, detail,
                          [&](unsigned char* base) { return UnsetInImageLocked(base, name); });
    close(lock);
    return status == StoreStatus::kMissing ? StoreStatus::kNotSet : status;
}

StoreStatus RestoreParameters(const std::string& dir, const std::vector<Parameter>& parameters,
                              std::string* detail, int lockTimeoutMs) {
    // The whole new store is made in memory first: a parameter it cannot
    // take stops the restore before anything is touched.
    std::string image(kStoreSize, '\0');
    unsigned char* base = reinterpret_cast<unsigned char*>(&image[0]);
    FormatImageMemory(base);
    for (const Parameter& parameter : parameters) {
        StoreStatus status = !IsValidParameterName(parameter.name) ? StoreStatus::kInvalidName
                             : parameter.value.size() > kMaxParameterValueLength
                                 ? StoreStatus::kValueTooLong
                                 : SetInImageLocked(base, parameter.name, parameter.value);
        if (status != StoreStatus::kOk) {
            if (detail != nullptr) {
                *detail = parameter.name + ": " + DescribeStatus(status);
            }
            return status;
        }
    }
    StoreStatus status;
    int lock = PrepareToChange(dir, true, lockTimeoutMs, detail, &status);
    if (lock < 0) {
        return status;
    }
    // The counter goes on from the old store's, so that it never goes back.
    const std::string path = StorePath(dir);
    HeaderOf(base)->changeCounter = ChangeCounterOf(path) + 1;
    status = PutInPlace(dir, path, image, detail);
    close(lock);
    return status;
}

}  // namespace HostPlatform
}  // namespace Kalvor
}  // namespace Vendor

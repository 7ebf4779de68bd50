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
void WriteValue(Slot* slot, const std::string& value) {
    uint32_t sequence = __atomic_load_n(&slot->sequence, __ATOMIC_RELAXED);
    uint32_t base = sequence & ~kPhaseMask;
    if ((sequence & kPhaseMask) >= kWritingCopy1) {
        // A setter died while writing copy 1: readers still take the whole
        // copy 0; mend copy 1 from it before pointing readers there.
        char whole[kMaxParameterValueLength];
        size_t length = slot->valueLength[0] <= kMaxParameterValueLength ? slot->valueLength[0] : 0;
        LoadWords(slot->value[0], length, whole);
        WriteCopy(slot, 1, whole, length);
        base += kPhaseMask + 1;
        SetSequence(slot, base);
    }
    // A setter that died while writing copy 0 left readers on copy 1: start there.
    SetSequence(slot, base + kWritingCopy0);
    WriteCopy(slot, 0, value.data(), value.size());
    SetSequence(slot, base + kWritingCopy1);
    WriteCopy(slot, 1, value.data(), value.size());
    __atomic_store_n(&slot->sequence, base + kPhaseMask + 1, __ATOMIC_RELEASE);
}

// Sets `name` in the store image at `base`; the caller serialises setters.
StoreStatus SetInImageLocked(unsigned char* base, const std::string& name,
                             const std::string& value) {
    Header* header = HeaderOf(base);
    uint32_t used = __atomic_load_n(&header->usedSlots, __ATOMIC_RELAXED);
    Slot* slot = nullptr;
    for (uint32_t i = 0; i < used && i < kStoreSlotCount; ++i) {
        if (NameIs(SlotOf(base, i), name.data(), name.size())) {
            slot = SlotOf(base, i);
            break;
        }
    }
    if (slot != nullptr) {
        WriteValue(slot, value);
    } else if (used >= kStoreSlotCount) {
        return StoreStatus::kFull;
    } else {
        // A new slot gets its name and value before readers may look at it.
        slot = SlotOf(base, used);
        __atomic_store_n(&slot->nameLength, static_cast<uint8_t>(name.size()), __ATOMIC_RELEASE);
        StoreWords(slot->name, name.data(), name.size());
        WriteValue(slot, value);
        __atomic_store_n(&header->usedSlots, used + 1, __ATOMIC_RELEASE);
    }
    __atomic_fetch_add(&header->changeCounter, 1, __ATOMIC_RELEASE);
    return StoreStatus::kOk;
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

// Builds a complete store under a temporary name and renames it into place,
// so that no reader ever sees a store without its header, and a store that
// cannot be used (of another layout, shrunk or grown in place, writable by
// others) is replaced as a whole instead of refused for ever. The parameters
// of a store that is ours but of the wrong size are carried over. The caller
// holds the setters' lock.
StoreStatus ReplaceStore(const std::string& dir, const std::string& path, int oldFd, bool carryOver,
                         std::string* detail) {
    std::string temp = dir + "/" + kTempPrefix + std::string(kTempSuffixLength, 'X');
    int fd = mkstemp(&temp[0]);
    if (fd < 0) {
        if (detail != nullptr) {
            *detail = Describe(std::strerror(errno), dir);
        }
        return StoreStatus::kIoError;
    }
    std::string image(kStoreSize, '\0');
    unsigned char* base = reinterpret_cast<unsigned char*>(&image[0]);
    FormatImageMemory(base);
    if (carryOver && oldFd >= 0) {
        CarryOver(oldFd, base);
    }
    bool written = fchmod(fd, 0600) == 0 &&
                   pwrite(fd, image.data(), image.size(), 0) == static_cast<ssize_t>(image.size());
    int error = errno;
    close(fd);
    bool renamed = written && rename(temp.c_str(), path.c_str()) == 0;
    if (written && !renamed) {
        error = errno;
    }
    if (!renamed) {
        unlink(temp.c_str());
        if (detail != nullptr) {
            *detail = Describe(std::strerror(error), path);
        }
        return error == EISDIR ? StoreStatus::kNotAStore : StoreStatus::kIoError;
    }
    return StoreStatus::kOk;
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
            return "parameter store full";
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
    if (fresh) {
        __atomic_store_n(&HeaderOf(base)->usedSlots, 0, __ATOMIC_RELEASE);
    }
    from.ForEach([&](const std::string& name, const std::string& value) {
        (void)SetInImageLocked(base, name, value);
    });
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

bool StoreReader::ReadSlot(uint32_t index, char* name, size_t* nameLength, char* value,
                           size_t* valueLength, bool* unstable) const {
    const Slot* slot = SlotOf(base_, index);
    for (int attempt = 0; attempt < kMaxReadAttempts; ++attempt) {
        uint32_t before = __atomic_load_n(&slot->sequence, __ATOMIC_ACQUIRE);
        const int copy = CopyForReaders(before);
        size_t stored = __atomic_load_n(&slot->valueLength[copy], __ATOMIC_ACQUIRE);
        size_t length = stored <= kMaxParameterValueLength ? stored : kMaxParameterValueLength;
        LoadWords(slot->value[copy], length, value);
        if (__atomic_load_n(&slot->sequence, __ATOMIC_RELAXED) != before) {
            continue;  // a setter moved on to the copy being read: again
        }
        if (before == 0 || stored != length) {
            return false;  // never written, or a length beyond the limit: not a value
        }
        *valueLength = length;
        if (name != nullptr) {
            size_t storedName = __atomic_load_n(&slot->nameLength, __ATOMIC_ACQUIRE);
            *nameLength = storedName <= kMaxParameterNameLength ? storedName : 0;
            LoadWords(slot->name, *nameLength, name);
        }
        return true;
    }
    if (unstable != nullptr) {
        *unstable = true;
    }
    return false;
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
    // A name keeps its slot for the life of the store.
    if (slotHint != nullptr && *slotHint < used &&
        NameIs(SlotOf(base_, *slotHint), name, nameLength)) {
        return ReadSlot(*slotHint, nullptr, nullptr, value, valueLength, unstable);
    }
    for (uint32_t i = 0; i < used; ++i) {
        if (NameIs(SlotOf(base_, i), name, nameLength)) {
            if (slotHint != nullptr) {
                *slotHint = i;
            }
            return ReadSlot(i, nullptr, nullptr, value, valueLength, unstable);
        }
    }
    return false;
}

void StoreReader::ForEach(
    const std::function<void(const std::string&, const std::string&)>& visit) const {
    if (base_ == nullptr) {
        return;
    }
    uint32_t used = __atomic_load_n(&HeaderOf(base_)->usedSlots, __ATOMIC_ACQUIRE);
    for (uint32_t i = 0; i < used && i < kStoreSlotCount; ++i) {
        char name[kMaxParameterNameLength];
        char value[kMaxParameterValueLength];
        size_t nameLength = 0;
        size_t valueLength = 0;
        if (ReadSlot(i, name, &nameLength, value, &valueLength, nullptr) && nameLength > 0) {
            visit(std::string(name, nameLength), std::string(value, valueLength));
        }
    }
}

uint32_t StoreReader::ChangeCounter() const {
    return base_ == nullptr ? 0
                            : __atomic_load_n(&HeaderOf(base_)->changeCounter, __ATOMIC_ACQUIRE);
}

StoreStatus SetParameter(const std::string& dir, const std::string& name, const std::string& value,
                         std::string* detail, int lockTimeoutMs) {
    if (!IsValidParameterName(name)) {
        return StoreStatus::kInvalidName;
    }
    if (value.size() > kMaxParameterValueLength) {
        return StoreStatus::kValueTooLong;
    }
    if (dir.empty() || !MakeDirectories(dir, 0700)) {
        if (detail != nullptr) {
            *detail = Describe("cannot create the directory", dir);
        }
        return StoreStatus::kIoError;
    }
    StoreStatus status = CheckDirectory(dir, detail);
    if (status != StoreStatus::kOk) {
        return status;
    }
    int lock = LockSetters(dir, lockTimeoutMs, detail);
    if (lock < 0) {
        return StoreStatus::kIoError;
    }
    RemoveStaleTemporaries(dir);
    const std::string path = StorePath(dir);
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat st;
    status = fd < 0 ? StoreStatus::kMissing : CheckStoreFile(fd, path, st, detail);
    // A missing store is made; one that cannot be used is replaced, so that
    // the switch can always be set, and turned off. A failure to open that
    // may pass (descriptors, memory) replaces nothing.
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
            status = StoreStatus::kIoError;
        } else {
            status = SetInImageLocked(static_cast<unsigned char*>(mapped), name, value);
            munmap(mapped, kStoreSize);
        }
    }
    if (fd >= 0) {
        close(fd);
    }
    close(lock);  // the lock goes with it
    return status;
}

}  // namespace HostPlatform
}  // namespace Kalvor
}  // namespace Vendor

#include "ParamStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "UserDirs.h"

namespace Vendor {
namespace Kalvor {
namespace HostPlatform {
namespace {

constexpr char kMagic[8] = {'K', 'A', 'L', 'V', 'P', 'A', 'R', 'M'};
constexpr uint32_t kVersion = 1;
constexpr char kStoreFileName[] = "parameters.store";
constexpr size_t kWords = kMaxParameterValueLength / sizeof(uint64_t);
// A reader retries only while setters keep changing the copy it reads; after
// this many retries in a row it reports the parameter unset rather than spin.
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
// kMaxParameterValueLength.
void LoadWords(const uint64_t* words, size_t length, char* out) {
    size_t count = (length + sizeof(uint64_t) - 1) / sizeof(uint64_t);
    for (size_t i = 0; i < count; ++i) {
        uint64_t word = __atomic_load_n(&words[i], __ATOMIC_RELAXED);
        std::memcpy(out + i * sizeof(uint64_t), &word, sizeof(word));
    }
}

void StoreWords(uint64_t* words, const char* data, size_t length) {
    uint64_t copy[kWords] = {};
    std::memcpy(copy, data, length);
    for (size_t i = 0; i < kWords; ++i) {
        __atomic_store_n(&words[i], copy[i], __ATOMIC_RELAXED);
    }
}

// Names never change once their slot is published, so they need no lock.
bool NameIs(const Slot* slot, const char* name, size_t length) {
    return slot->nameLength == length && std::memcmp(slot->name, name, length) == 0;
}

void WriteCopy(Slot* slot, int copy, const char* data, size_t length) {
    __atomic_store_n(&slot->valueLength[copy], static_cast<uint8_t>(length), __ATOMIC_RELAXED);
    StoreWords(slot->value[copy], data, length);
}

// Copy writes before the new sequence are seen with it; copy writes after
// it cannot be seen without it.
void SetSequence(Slot* slot, uint32_t sequence) {
    __atomic_store_n(&slot->sequence, sequence, __ATOMIC_RELEASE);
    __atomic_thread_fence(__ATOMIC_RELEASE);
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

// Makes a complete store under a temporary name and links it into place, so
// that no reader ever sees a store without its header. When another setter
// got there first, its store stands.
StoreStatus CreateStore(const std::string& dir, const std::string& path, std::string* detail) {
    std::string temp = dir + "/.parameters.XXXXXX";
    int fd = mkstemp(&temp[0]);
    if (fd < 0) {
        if (detail != nullptr) {
            *detail = Describe(std::strerror(errno), dir);
        }
        return StoreStatus::kIoError;
    }
    Header header = {};
    std::memcpy(header.magic, kMagic, sizeof(kMagic));
    header.version = kVersion;
    header.headerSize = sizeof(Header);
    header.slotCount = kStoreSlotCount;
    header.slotSize = sizeof(Slot);
    bool written = fchmod(fd, 0600) == 0 && ftruncate(fd, static_cast<off_t>(kStoreSize)) == 0 &&
                   pwrite(fd, &header, sizeof(header), 0) == static_cast<ssize_t>(sizeof(header));
    int error = errno;
    close(fd);
    bool linked = written && (link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST);
    if (written && !linked) {
        error = errno;
    }
    unlink(temp.c_str());
    if (!linked) {
        if (detail != nullptr) {
            *detail = Describe(std::strerror(error), path);
        }
        return StoreStatus::kIoError;
    }
    return StoreStatus::kOk;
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
    if (base_ != nullptr) {
        munmap(base_, size_);
    }
}

StoreStatus StoreReader::Open(const std::string& path, std::string* detail) {
    size_t slash = path.find_last_of('/');
    StoreStatus status =
        CheckDirectory(slash == std::string::npos ? "." : path.substr(0, slash), detail);
    if (status != StoreStatus::kOk) {
        return status;
    }
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (detail != nullptr) {
            *detail = Describe(std::strerror(errno), path);
        }
        return errno == ENOENT ? StoreStatus::kMissing : StoreStatus::kIoError;
    }
    struct stat st;
    status = CheckStoreFile(fd, path, st, detail);
    if (status == StoreStatus::kOk) {
        void* base = mmap(nullptr, kStoreSize, PROT_READ, MAP_SHARED, fd, 0);
        if (base == MAP_FAILED) {
            status = StoreStatus::kIoError;
        } else {
            base_ = static_cast<unsigned char*>(base);
            size_ = kStoreSize;
            device_ = st.st_dev;
            inode_ = st.st_ino;
        }
    }
    close(fd);
    return status;
}

bool StoreReader::ReadSlot(uint32_t index, char* name, size_t* nameLength, char* value,
                           size_t* valueLength) const {
    const Slot* slot = SlotOf(base_, index);
    for (int attempt = 0; attempt < kMaxReadAttempts; ++attempt) {
        uint32_t before = __atomic_load_n(&slot->sequence, __ATOMIC_ACQUIRE);
        const int copy = CopyForReaders(before);
        size_t stored = __atomic_load_n(&slot->valueLength[copy], __ATOMIC_RELAXED);
        size_t length = stored <= kMaxParameterValueLength ? stored : kMaxParameterValueLength;
        LoadWords(slot->value[copy], length, value);
        __atomic_thread_fence(__ATOMIC_ACQUIRE);
        if (__atomic_load_n(&slot->sequence, __ATOMIC_RELAXED) != before) {
            continue;  // a setter moved on to the copy being read: again
        }
        if (before == 0 || stored != length) {
            return false;  // never written, or a length beyond the limit: not a value
        }
        *valueLength = length;
        if (name != nullptr) {
            *nameLength = slot->nameLength <= kMaxParameterNameLength ? slot->nameLength : 0;
            std::memcpy(name, slot->name, *nameLength);
        }
        return true;
    }
    return false;
}

bool StoreReader::Read(const char* name, size_t nameLength, char* value, size_t* valueLength,
                       uint32_t* slotHint) const {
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
        return ReadSlot(*slotHint, nullptr, nullptr, value, valueLength);
    }
    for (uint32_t i = 0; i < used; ++i) {
        if (NameIs(SlotOf(base_, i), name, nameLength)) {
            if (slotHint != nullptr) {
                *slotHint = i;
            }
            return ReadSlot(i, nullptr, nullptr, value, valueLength);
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
        if (ReadSlot(i, name, &nameLength, value, &valueLength) && nameLength > 0) {
            visit(std::string(name, nameLength), std::string(value, valueLength));
        }
    }
}

uint32_t StoreReader::ChangeCounter() const {
    return base_ == nullptr ? 0
                            : __atomic_load_n(&HeaderOf(base_)->changeCounter, __ATOMIC_ACQUIRE);
}

StoreStatus SetParameter(const std::string& dir, const std::string& name, const std::string& value,
                         std::string* detail) {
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
    const std::string path = StorePath(dir);
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) {
        status = CreateStore(dir, path, detail);
        if (status != StoreStatus::kOk) {
            return status;
        }
        fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0) {
        bool directory = errno == EISDIR;
        if (detail != nullptr) {
            *detail = Describe(directory ? "not a regular file" : std::strerror(errno), path);
        }
        return directory ? StoreStatus::kNotAStore : StoreStatus::kIoError;
    }
    // Setters of all processes take turns; the lock goes with the close.
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat st;
    status = CheckStoreFile(fd, path, st, detail);
    if (status != StoreStatus::kOk) {
        close(fd);
        return status;
    }
    void* mapped = mmap(nullptr, kStoreSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        close(fd);
        return StoreStatus::kIoError;
    }
    unsigned char* base = static_cast<unsigned char*>(mapped);
    Header* header = HeaderOf(base);
    uint32_t used = __atomic_load_n(&header->usedSlots, __ATOMIC_RELAXED);
    Slot* slot = nullptr;
    for (uint32_t i = 0; i < used; ++i) {
        if (NameIs(SlotOf(base, i), name.data(), name.size())) {
            slot = SlotOf(base, i);
            break;
        }
    }
    if (slot != nullptr) {
        WriteValue(slot, value);
    } else if (used >= kStoreSlotCount) {
        status = StoreStatus::kFull;
    } else {
        // A new slot gets its name and value before readers may look at it.
        slot = SlotOf(base, used);
        slot->nameLength = static_cast<uint8_t>(name.size());
        StoreWords(slot->name, name.data(), name.size());
        WriteValue(slot, value);
        __atomic_store_n(&header->usedSlots, used + 1, __ATOMIC_RELEASE);
    }
    if (status == StoreStatus::kOk) {
        __atomic_fetch_add(&header->changeCounter, 1, __ATOMIC_RELEASE);
    }
    munmap(mapped, kStoreSize);
    close(fd);
    return status;
}

}  // namespace HostPlatform
}  // namespace Kalvor
}  // namespace Vendor

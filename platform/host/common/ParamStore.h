// The host's store of system parameters: one memory-mapped file that every
// process of the user shares, the way the platform's parameter service keeps
// its parameters in shared memory.
//
// Layout: a header with a magic, a version, the slot geometry, a change
// counter and the number of slots in use, then a fixed array of slots. A slot
// holds one name and its value; slots are claimed in order, and a slot whose
// name was unset is free for the next new name. A name keeps its slot until
// it is unset. Each slot is a sequence lock: a setter moves the sequence,
// writes, and moves it again; a reader copies the name and the value between
// two equal readings, so it never returns a torn or mixed value, never takes
// one name's value for another's while a slot changes hands, and makes no
// system call. Setters serialise among themselves with flock on a lock file
// beside the store.
//
// Change the store only through SetParameter, UnsetParameter and
// RestoreParameters (kalvor-param set, unset, restore). A store truncated or
// rewritten in place by anything else can fault a process that reads it at
// that moment (SIGBUS); readers notice a store of the wrong size at their
// next look at the file and stop reading it.
#ifndef KALVOR_PLATFORM_HOST_COMMON_PARAM_STORE_H
#define KALVOR_PLATFORM_HOST_COMMON_PARAM_STORE_H

#include <sys/stat.h>
#include <cstddef>
#include <cstdint>

#include <functional>
#include <string>
#include <vector>

namespace Vendor {
namespace Kalvor {
namespace HostPlatform {

// The platform's limits on a parameter's name and value.
constexpr size_t kMaxParameterNameLength = 96;
constexpr size_t kMaxParameterValueLength = 96;
constexpr uint32_t kStoreSlotCount = 256;
// The dump switch: the last free slot is kept for it, so that it can always
// be set, whatever else fills the store.
constexpr char kDumpSwitchName[] = "vendor.video.mntn";
// Bytes in a store file: a 64-byte header and the slots.
constexpr size_t kStoreFileSize = 64 + size_t{kStoreSlotCount} * 296;
// How long a setter waits for another one before it gives up.
constexpr int kDefaultLockTimeoutMs = 5000;

enum class StoreStatus {
    kOk,
    kMissing,       // no store file (every parameter unset)
    kNotAStore,     // the file does not begin with the store's magic
    kOtherVersion,  // a store of another layout version
    kTruncated,     // shorter or longer than the layout says
    kCorrupt,       // header or slot values out of range
    kUnsafe,        // owned by another user, or writable by group or others
    kIoError,       // the file or its directory cannot be opened, created or mapped
    kInvalidName,   // not 1-96 characters of [A-Za-z0-9._-]
    kValueTooLong,  // more than 96 bytes
    kFull,          // every slot taken by another name (or all but the switch's)
    kNotSet,        // no such name to unset
};

// A sentence saying what is wrong, for messages.
const char* DescribeStatus(StoreStatus status);

// KALVOR_PARAM_DIR, else the per-user default.
std::string ParameterDir();
// The store file in `dir`.
std::string StorePath(const std::string& dir);

bool IsValidParameterName(const std::string& name);

struct Parameter {
    std::string name;
    std::string value;
};

// A read-only mapping of one store file. Reading is safe from any thread and
// any number of processes while setters write.
class StoreReader {
public:
    StoreReader() = default;
    ~StoreReader();
    StoreReader(const StoreReader&) = delete;
    StoreReader& operator=(const StoreReader&) = delete;

    // Maps the store at `path` after checking its owner, mode and layout.
    // `detail` receives a description of what was found when it is refused.
    StoreStatus Open(const std::string& path, std::string* detail = nullptr);
    // Reads the store image of kStoreFileSize bytes at `base`, which the
    // caller maps, keeps valid while it reads, and releases.
    void View(const unsigned char* base);
    bool IsOpen() const { return base_ != nullptr; }

    // Copies the value of `name` (`nameLength` bytes) into `value`, which has
    // room for kMaxParameterValueLength bytes; false when the name is unset.
    // `slotHint`, when given, remembers where the name was found, so that
    // the next read of the same name looks there first. `unstable`, when
    // given, is set when the name is there but setters kept changing it
    // through every retry, so that no whole value could be had.
    bool Read(const char* name, size_t nameLength, char* value, size_t* valueLength,
              uint32_t* slotHint = nullptr, bool* unstable = nullptr) const;

    // Calls `visit` for every set parameter, in the order of their slots.
    void ForEach(const std::function<void(const std::string&, const std::string&)>& visit) const;

    // Grows with every set and unset, by any process.
    uint32_t ChangeCounter() const;

    // What one slot holds, for copying a store slot by slot.
    enum class SlotRead {
        kValue,      // a name and its value
        kOtherName,  // a free slot, or (with a wanted name) another name's
        kNoValue,    // a name without a value that can be used (never written, bad length)
        kUnstable,   // setters kept changing it through every retry; `name` as last seen
    };
    uint32_t SlotsInUse() const;
    // Reads slot `index` (below SlotsInUse()) into `name` (room for
    // kMaxParameterNameLength bytes) and `value`.
    SlotRead ReadSlotAt(uint32_t index, char* name, size_t* nameLength, char* value,
                        size_t* valueLength) const;

private:
    // `wanted`, when given, is the name the slot must hold; `name`, when
    // given, receives the name the slot holds.
    SlotRead ReadSlot(uint32_t index, const char* wanted, size_t wantedLength, char* name,
                      size_t* nameLength, char* value, size_t* valueLength) const;

    unsigned char* base_ = nullptr;
    size_t size_ = 0;  // of the mapping this reader made; 0 for a view
};

// A process's own copy of a store, kStoreFileSize bytes of its memory that a
// StoreReader views. FormatStoreImage makes fresh memory an empty store.
// RefillStoreImage makes it hold what `from` holds, slot by slot, unset
// names included. A slot of `from` that cannot be read whole keeps what the
// copy had for the same name, unless `fresh` (`from` is another store than
// the one copied last), when it reads as unset. Readers of the copy may read
// while it is refilled (with the usual sequence locks), but names can
// vanish under them: they must check that no refill ran meanwhile. One
// refill at a time.
void FormatStoreImage(unsigned char* base);
void RefillStoreImage(unsigned char* base, const StoreReader& from, bool fresh);

// Opens the store file at `path` for reading after checking its directory,
// owner, mode and layout, without blocking on a FIFO or following a link.
// On kOk `*fd` is open (the caller closes it) and `*st` describes the file.
StoreStatus OpenStoreFile(const std::string& path, int* fd, struct stat* st, std::string* detail);

// Sets `name` to `value` in the store of `dir`, creating the directory (mode
// 0700) and the store (mode 0600) when missing. A store that cannot be used
// (not a store, another layout, the wrong size, writable by others, a link)
// is replaced by a new one, with the parameters of a store of the user's own
// that only has the wrong size carried over. Waits at most `lockTimeoutMs`
// for another setter; `detail` then names the process that holds the lock.
StoreStatus SetParameter(const std::string& dir, const std::string& name, const std::string& value,
                         std::string* detail = nullptr, int lockTimeoutMs = kDefaultLockTimeoutMs);

// Removes `name` from the store of `dir` and frees its slot; readers see it
// unset at their next read. kNotSet when it is not set (a missing store is
// not created). A store that cannot be used is replaced first, as by
// SetParameter.
StoreStatus UnsetParameter(const std::string& dir, const std::string& name,
                           std::string* detail = nullptr,
                           int lockTimeoutMs = kDefaultLockTimeoutMs);

// Replaces every parameter of the store of `dir` with `parameters` (names
// unique): a new store is built beside the old one and renamed over it
// under the setters' lock, so a reader sees either store whole, and the
// store it has mapped never shrinks under it. Nothing changes on failure.
StoreStatus RestoreParameters(const std::string& dir, const std::vector<Parameter>& parameters,
                              std::string* detail = nullptr,
                              int lockTimeoutMs = kDefaultLockTimeoutMs);

}  // namespace HostPlatform
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_PLATFORM_HOST_COMMON_PARAM_STORE_H

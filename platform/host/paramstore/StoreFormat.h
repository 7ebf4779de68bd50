// The host parameter store's file format and its rules, in memory only: the
// limits on names and values, the outcome of a store operation, and the
// check of a store's header. Reading and changing a store image is
// StoreImage's; the files are StoreReader's and StoreSetter's.
//
// Layout: a 64-byte header (magic, version, slot geometry, a change counter
// and the number of slots in use), then 256 slots of 296 bytes, each one
// name and its value under a sequence lock (StoreSlot.h).
#ifndef KALVOR_PLATFORM_HOST_PARAMSTORE_STORE_FORMAT_H
#define KALVOR_PLATFORM_HOST_PARAMSTORE_STORE_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace Vendor {
namespace Kalvor {
namespace Host {

// The platform's limits on a parameter's name and value. A slot keeps room
// for 96 value bytes (the file format, and what readers take), but setters
// take at most 95: the device's 96 bytes include the terminator, and a value
// that works here must work there.
constexpr size_t kMaxParameterNameLength = 96;
constexpr size_t kMaxParameterValueLength = 96;
constexpr size_t kMaxSettableValueLength = kMaxParameterValueLength - 1;
constexpr uint32_t kStoreSlotCount = 256;
// The dump switch: the last free slot is kept for it, so that it can always
// be set, whatever else fills the store.
constexpr char kDumpSwitchName[] = "vendor.video.mntn";
// Bytes in a store file: a 64-byte header and the slots.
constexpr size_t kStoreFileSize = 64 + size_t{kStoreSlotCount} * 296;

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
    kValueTooLong,  // more than 95 bytes
    kFull,          // every slot taken by another name (or all but the switch's)
    kNotSet,        // no such name to unset
};

// A sentence saying what is wrong, for messages.
const char* DescribeStatus(StoreStatus code);

// The outcome of a store operation: a code, and for a failure a message
// that says what was found where ("PATH: writable by group or others").
class Status {
public:
    Status() = default;                        // success
    Status(StoreStatus code) : code_(code) {}  // implicit: a code alone is a status
    Status(StoreStatus code, std::string message) : code_(code), message_(std::move(message)) {}

    bool ok() const { return code_ == StoreStatus::kOk; }
    StoreStatus code() const { return code_; }
    // The message given, or the code's sentence when there was none.
    std::string message() const { return message_.empty() ? DescribeStatus(code_) : message_; }

    friend bool operator==(const Status& status, StoreStatus code) { return status.code_ == code; }
    friend bool operator!=(const Status& status, StoreStatus code) { return status.code_ != code; }

private:
    StoreStatus code_ = StoreStatus::kOk;
    std::string message_;
};

bool IsValidParameterName(const std::string& name);

struct Parameter {
    std::string name;
    std::string value;
};

// The check of a store file's first `got` bytes (`header`, up to 64) and of
// its size: kOk, or the code with `what` set to a phrase for the message.
StoreStatus CheckStoreHeader(const unsigned char* header, size_t got, uint64_t fileSize,
                             const char** what);

}  // namespace Host
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_PLATFORM_HOST_PARAMSTORE_STORE_FORMAT_H

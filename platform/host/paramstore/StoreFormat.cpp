/*
 * Holds the rules for names and for a store's header, and the sentences that go with the status
 * codes. CheckStoreHeader works on bytes and a size handed to it, and goes from the broadest
 * question to the narrowest, so that the code it returns names the first thing that rules the file
 * out. IsValidParameterName also keeps spaces out of names, which the backup text relies on to
 * find its separator.
 */
#include "StoreFormat.h"

#include <cstring>

#include "StoreLayout.h"

namespace Vendor {
namespace Kalvor {
namespace Host {

// The limits in these sentences are written out by hand and must follow the constants in
// StoreFormat.h when those change.
const char* DescribeStatus(StoreStatus code) {
    switch (code) {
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
            return "value longer than 95 bytes";
        case StoreStatus::kFull:
            return "parameter store full (256 names, one kept for vendor.video.mntn): "
                   "'kalvor-param unset NAME' frees a slot";
        case StoreStatus::kNotSet:
            return "not set";
    }
    return "unknown";
}

bool IsValidParameterName(const std::string& name) {
    if (name.empty() || name.size() > kMaxParameterNameLength) {
        return false;
    }
    for (char c : name) {
        // Spelled out as ranges because isalnum depends on the locale, and names must mean the
        // same in every process.
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && c != '.' && c != '_' && c != '-') {
            return false;
        }
    }
    return true;
}

StoreStatus CheckStoreHeader(const unsigned char* bytes, size_t got, uint64_t fileSize,
                             const char** what) {
    auto refuse = [&](StoreStatus code, const char* phrase) {
        *what = phrase;
        return code;
    };
    StoreHeader header;
    std::memset(&header, 0, sizeof(header));
    std::memcpy(&header, bytes, got < sizeof(header) ? got : sizeof(header));
    // Must come before the magic check: a comparison of zero bytes counts as equal, and an empty
    // file would be called truncated.
    if (got == 0) {
        return refuse(StoreStatus::kNotAStore, "empty file, not a parameter store");
    }
    // Compares only the bytes there are, so a file cut off inside a correct magic passes here and
    // is reported as truncated below.
    if (std::memcmp(&header, kStoreMagic, got < sizeof(kStoreMagic) ? got : sizeof(kStoreMagic)) !=
        0) {
        return refuse(StoreStatus::kNotAStore, "not a parameter store");
    }
    if (got < sizeof(header)) {
        return refuse(StoreStatus::kTruncated, "truncated parameter store");
    }
    // Checked before the geometry, so that another version with other sizes is not taken for a
    // corrupt store.
    if (header.version != kStoreVersion) {
        return refuse(StoreStatus::kOtherVersion, "parameter store of another version");
    }
    if (header.headerSize != sizeof(StoreHeader) || header.slotCount != kStoreSlotCount ||
        header.slotSize != sizeof(StoreSlot) || header.usedSlots > kStoreSlotCount) {
        return refuse(StoreStatus::kCorrupt, "corrupt parameter store header");
    }
    // Any difference counts, so a file that is too long is also reported as kTruncated.
    if (fileSize != kStoreSize) {
        return refuse(StoreStatus::kTruncated, "parameter store of the wrong size");
    }
    return StoreStatus::kOk;
}

}  // namespace Host
}  // namespace Kalvor
}  // namespace Vendor

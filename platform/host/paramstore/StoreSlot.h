// The sequence lock of one store slot: how readers copy a name and its
// value whole, with no system call and never a torn or mixed value, and how
// a setter (one at a time, under the setters' lock) writes, renames and
// frees a slot without ever making readers wait.
#ifndef KALVOR_PLATFORM_HOST_PARAMSTORE_STORE_SLOT_H
#define KALVOR_PLATFORM_HOST_PARAMSTORE_STORE_SLOT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "StoreLayout.h"

namespace Vendor {
namespace Kalvor {
namespace Host {

// What a reader found in one slot.
enum class SlotRead {
    kValue,      // a name and its value
    kOtherName,  // a free slot, or (with a wanted name) another name's
    kNoValue,    // a name without a usable value (never written, a bad length)
    kUnstable,   // setters kept changing it through every retry; `name` as last seen
};

// A reader retries only while setters keep changing the copy it reads; after
// this many retries in a row it gives up rather than spin, and says so, so
// that the caller can keep the last value it read.
inline constexpr int kMaxReadAttempts = 100000;

inline constexpr uint32_t kPhaseMask = 3;
inline constexpr uint32_t kWritingCopy0 = 1;  // readers take copy 1
inline constexpr uint32_t kWritingCopy1 = 2;  // readers take copy 0, as when idle
// The slot's name is being written or cleared: it matches no name, so a
// reader looking for the old name or the new one passes it by, and never
// pairs one name with the other's value. A setter that dies meanwhile
// leaves a free slot.
inline constexpr uint32_t kRenaming = 3;

inline int CopyForReaders(uint32_t sequence) {
    return (sequence & kPhaseMask) == kWritingCopy0 ? 1 : 0;
}

// Copies `length` bytes word by word; `out` has room for whole words up to
// kMaxParameterValueLength. Acquire loads: the sequence read after them
// cannot be read before them, and a word a setter wrote after raising the
// sequence brings the raised sequence with it. This is the sequence lock in
// the form the memory model (and ThreadSanitizer) checks, with no stand-alone
// fence.
inline void LoadWords(const uint64_t* words, size_t length, char* out) {
    size_t count = (length + sizeof(uint64_t) - 1) / sizeof(uint64_t);
    for (size_t i = 0; i < count; ++i) {
        uint64_t word = __atomic_load_n(&words[i], __ATOMIC_ACQUIRE);
        std::memcpy(out + i * sizeof(uint64_t), &word, sizeof(word));
    }
}

// A name is written only under kRenaming; in a reader's own copy of a store
// it may be rewritten while the reader looks, which the reader's generation
// check catches. Acquire loads either way, so that whatever the reader
// checks after the comparison is read after it. The words are compared in
// registers (names are stored zero-padded to whole words): comparing words
// just copied to the stack would stall on store forwarding at every read.
inline bool NameIs(const StoreSlot* slot, const char* name, size_t length) {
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

// Reads `slot`: the value into `value` (room for kMaxParameterValueLength
// bytes), the name into `name` when given (room for kMaxParameterNameLength),
// and when `wanted` is given, a slot of another name reads as kOtherName.
// Inline: every parameter read of a codec frame comes through here.
// The name is compared (or copied) and the value copied between two equal
// readings of the sequence: a slot's name changes only under kRenaming, so
// a name and a value read together belong together.
inline SlotRead ReadSlot(const StoreSlot* slot, const char* wanted, size_t wantedLength, char* name,
                         size_t* nameLength, char* value, size_t* valueLength) {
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

// Setters only, one at a time.
bool IsFree(const StoreSlot* slot);
void WriteValue(StoreSlot* slot, const char* value, size_t length);
// Gives the slot to `name` with `value`; an empty name frees it.
void Rename(StoreSlot* slot, const char* name, size_t nameLength, const char* value,
            size_t valueLength);
void FreeSlot(StoreSlot* slot);

// The header's usedSlots, never past the table.
uint32_t UsedSlots(const unsigned char* base);

}  // namespace Host
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_PLATFORM_HOST_PARAMSTORE_STORE_SLOT_H

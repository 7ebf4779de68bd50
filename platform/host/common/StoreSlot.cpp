#include "StoreSlot.h"

#include <cstring>

namespace Vendor {
namespace Kalvor {
namespace Host {
namespace {

// A reader retries only while setters keep changing the copy it reads; after
// this many retries in a row it gives up rather than spin, and says so, so
// that the caller can keep the last value it read.
constexpr int kMaxReadAttempts = 100000;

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
    uint64_t copy[kValueWords] = {};
    std::memcpy(copy, data, length);
    // Release stores, the counterpart of LoadWords: a reader that sees a
    // word also sees the sequence the setter raised before writing it.
    for (size_t i = 0; i < kValueWords; ++i) {
        __atomic_store_n(&words[i], copy[i], __ATOMIC_RELEASE);
    }
}

void WriteCopy(StoreSlot* slot, int copy, const char* data, size_t length) {
    __atomic_store_n(&slot->valueLength[copy], static_cast<uint8_t>(length), __ATOMIC_RELEASE);
    StoreWords(slot->value[copy], data, length);
}

// Copy writes before the new sequence are seen with it (release); copy
// writes after it are release stores themselves, so none is seen without it.
void SetSequence(StoreSlot* slot, uint32_t sequence) {
    __atomic_store_n(&slot->sequence, sequence, __ATOMIC_RELEASE);
}

}  // namespace

// A name is written only under kRenaming; in a reader's own copy of a store
// it may be rewritten while the reader looks, which the reader's generation
// check catches. Acquire loads either way, so that whatever the reader
// checks after the comparison is read after it. The words are compared in
// registers (names are stored zero-padded to whole words): comparing words
// just copied to the stack would stall on store forwarding at every read.
bool NameIs(const StoreSlot* slot, const char* name, size_t length) {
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

// The name is compared (or copied) and the value copied between two equal
// readings of the sequence: a slot's name changes only under kRenaming, so
// a name and a value read together belong together.
SlotRead ReadSlot(const StoreSlot* slot, const char* wanted, size_t wantedLength, char* name,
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

// A slot no name holds: its name was unset, or a setter died renaming it.
bool IsFree(const StoreSlot* slot) {
    return __atomic_load_n(&slot->nameLength, __ATOMIC_ACQUIRE) == 0 ||
           (__atomic_load_n(&slot->sequence, __ATOMIC_ACQUIRE) & kPhaseMask) == kRenaming;
}

void WriteValue(StoreSlot* slot, const char* value, size_t length) {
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
    SetSequence(slot, base + kPhaseMask + 1);
}

void Rename(StoreSlot* slot, const char* name, size_t nameLength, const char* value,
            size_t valueLength) {
    const uint32_t base = __atomic_load_n(&slot->sequence, __ATOMIC_RELAXED) & ~kPhaseMask;
    SetSequence(slot, base + kRenaming);
    __atomic_store_n(&slot->nameLength, static_cast<uint8_t>(nameLength), __ATOMIC_RELEASE);
    StoreWords(slot->name, name, nameLength);
    WriteCopy(slot, 0, value, valueLength);
    WriteCopy(slot, 1, value, valueLength);
    SetSequence(slot, base + kPhaseMask + 1);
}

void FreeSlot(StoreSlot* slot) {
    Rename(slot, "", 0, "", 0);
}

uint32_t UsedSlots(const unsigned char* base) {
    uint32_t used =
        __atomic_load_n(&reinterpret_cast<const StoreHeader*>(base)->usedSlots, __ATOMIC_ACQUIRE);
    return used < kStoreSlotCount ? used : kStoreSlotCount;
}

}  // namespace Host
}  // namespace Kalvor
}  // namespace Vendor

#include "StoreSlot.h"

#include <cstring>

namespace Vendor {
namespace Kalvor {
namespace Host {
namespace {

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

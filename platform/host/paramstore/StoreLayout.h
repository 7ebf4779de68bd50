// The bytes of a store, as every process that shares it lays them out. Only
// the store's own units include this.
#ifndef KALVOR_PLATFORM_HOST_PARAMSTORE_STORE_LAYOUT_H
#define KALVOR_PLATFORM_HOST_PARAMSTORE_STORE_LAYOUT_H

#include <cstddef>
#include <cstdint>

#include "StoreFormat.h"

namespace Vendor {
namespace Kalvor {
namespace Host {

constexpr char kStoreMagic[8] = {'K', 'A', 'L', 'V', 'P', 'A', 'R', 'M'};
constexpr uint32_t kStoreVersion = 1;
constexpr size_t kValueWords = kMaxParameterValueLength / sizeof(uint64_t);

struct StoreHeader {
    char magic[8];
    uint32_t version;
    uint32_t headerSize;
    uint32_t slotCount;
    uint32_t slotSize;
    uint32_t changeCounter;  // atomic: every set and unset adds one
    uint32_t usedSlots;      // atomic: slots [0, usedSlots) have been named
    uint8_t reserved[32];
};
static_assert(sizeof(StoreHeader) == 64, "the header's layout is part of the file format");

// A value is kept twice. The sequence's low two bits say which copy readers
// take: 1 while a setter writes copy 0 (readers take copy 1), otherwise copy
// 0. A setter writes copy 0, then copy 1, and leaves the sequence at a
// multiple of 4. So a setter that stalls or dies mid-write never holds
// readers up: they read the copy it is not writing, and retry only when the
// sequence moves under them. The name changes only while the low bits are 3
// (kRenaming), which readers take for "no name here".
struct StoreSlot {
    uint32_t sequence;       // atomic
    uint8_t nameLength;      // atomic; 0 in a free slot
    uint8_t valueLength[2];  // atomic, one per copy
    uint8_t reserved;
    uint64_t name[kValueWords];      // atomic words, zero-padded
    uint64_t value[2][kValueWords];  // atomic words
};
static_assert(sizeof(StoreSlot) == 296, "the slot's layout is part of the file format");

constexpr size_t kStoreSize = sizeof(StoreHeader) + size_t{kStoreSlotCount} * sizeof(StoreSlot);
static_assert(kStoreSize == kStoreFileSize, "the header states the file's size");

inline StoreHeader* HeaderOf(unsigned char* base) {
    return reinterpret_cast<StoreHeader*>(base);
}
inline StoreSlot* SlotOf(unsigned char* base, uint32_t index) {
    return reinterpret_cast<StoreSlot*>(base + sizeof(StoreHeader)) + index;
}

}  // namespace Host
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_PLATFORM_HOST_PARAMSTORE_STORE_LAYOUT_H

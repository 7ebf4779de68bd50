// The sequence lock of one store slot: how readers copy a name and its
// value whole, with no system call and never a torn or mixed value, and how
// a setter (one at a time, under the setters' lock) writes, renames and
// frees a slot without ever making readers wait.
#ifndef KALVOR_PLATFORM_HOST_COMMON_STORE_SLOT_H
#define KALVOR_PLATFORM_HOST_COMMON_STORE_SLOT_H

#include <cstddef>
#include <cstdint>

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

// Reads `slot`: the value into `value` (room for kMaxParameterValueLength
// bytes), the name into `name` when given (room for kMaxParameterNameLength),
// and when `wanted` is given, a slot of another name reads as kOtherName.
SlotRead ReadSlot(const StoreSlot* slot, const char* wanted, size_t wantedLength, char* name,
                  size_t* nameLength, char* value, size_t* valueLength);

// True when the slot holds `name`, compared a word at a time.
bool NameIs(const StoreSlot* slot, const char* name, size_t length);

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

#endif  // KALVOR_PLATFORM_HOST_COMMON_STORE_SLOT_H

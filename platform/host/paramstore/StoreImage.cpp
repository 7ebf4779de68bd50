/*
 * Looks up, lists and changes parameters in a store image, a header followed by slots. Searches
 * run over the slots below usedSlots; unsetting frees a slot in place without lowering that count,
 * so the other names keep their positions and a later set can reuse the gap. Setters write a slot
 * first and publish it through usedSlots and the change counter with release stores, which readers
 * pair with acquire loads. RefillStoreImage carries a store over to a copy, index by index.
 */
#include "StoreImage.h"

#include <cstring>

#include "StoreLayout.h"

namespace Vendor {
namespace Kalvor {
namespace Host {

bool StoreView::Read(const char* name, size_t nameLength, char* value, size_t* valueLength,
                     uint32_t* slotHint, bool* unstable) const {
    if (base_ == nullptr || nameLength == 0 || nameLength > kMaxParameterNameLength) {
        return false;
    }
    uint32_t used = __atomic_load_n(&HeaderOf(base_)->usedSlots, __ATOMIC_ACQUIRE);
    // The count comes from memory another process may write, and this bound keeps the scan inside
    // the image.
    if (used > kStoreSlotCount) {
        return false;
    }
    auto found = [&](SlotRead read) {
        // The flag is set here but never cleared, so the caller must start it at false.
        if (read == SlotRead::kUnstable && unstable != nullptr) {
            *unstable = true;
        }
        return read == SlotRead::kValue;
    };
    // A name keeps its slot until it is unset.
    if (slotHint != nullptr && *slotHint < used) {
        SlotRead read = ReadSlot(SlotOf(base_, *slotHint), name, nameLength, nullptr, nullptr,
                                 value, valueLength);
        if (read != SlotRead::kOtherName) {
            return found(read);
        }
    }
    for (uint32_t i = 0; i < used; ++i) {
        SlotRead read =
            ReadSlot(SlotOf(base_, i), name, nameLength, nullptr, nullptr, value, valueLength);
        if (read != SlotRead::kOtherName) {
            if (slotHint != nullptr) {
                *slotHint = i;
            }
            return found(read);
        }
    }
    return false;
}

void StoreView::ForEach(
    const std::function<void(const std::string&, const std::string&)>& visit) const {
    const uint32_t used = SlotsInUse();
    for (uint32_t i = 0; i < used; ++i) {
        char name[kMaxParameterNameLength];
        char value[kMaxParameterValueLength];
        size_t nameLength = 0;
        size_t valueLength = 0;
        // Free slots are passed over, and so are those that could not be read whole. Names and
        // values carry no terminator, hence the explicit lengths.
        if (ReadSlotAt(i, name, &nameLength, value, &valueLength) == SlotRead::kValue) {
            visit(std::string(name, nameLength), std::string(value, valueLength));
        }
    }
}

uint32_t StoreView::SlotsInUse() const {
    return base_ == nullptr ? 0 : UsedSlots(base_);
}

SlotRead StoreView::ReadSlotAt(uint32_t index, char* name, size_t* nameLength, char* value,
                               size_t* valueLength) const {
    // The null name asks for no match: the slot's own name is copied out instead. `index` is not
    // checked here and must be below SlotsInUse().
    return ReadSlot(SlotOf(base_, index), nullptr, 0, name, nameLength, value, valueLength);
}

void FormatStoreImage(unsigned char* base) {
    // The zeros also set usedSlots and the change counter to 0. These are plain writes, so the
    // memory must not be shared with readers yet.
    std::memset(base, 0, kStoreSize);
    StoreHeader* header = HeaderOf(base);
    std::memcpy(header->magic, kStoreMagic, sizeof(kStoreMagic));
    header->version = kStoreVersion;
    header->headerSize = sizeof(StoreHeader);
    header->slotCount = kStoreSlotCount;
    header->slotSize = sizeof(StoreSlot);
}

StoreStatus SetInImage(unsigned char* base, const std::string& name, const std::string& value) {
    StoreHeader* header = HeaderOf(base);
    const uint32_t used = UsedSlots(base);
    StoreSlot* free = nullptr;
    uint32_t freeSlots = kStoreSlotCount - used;
    bool switchHasSlot = false;
    // The scan goes on past the first free slot, because the name may sit further along and taking
    // the gap at once would store it twice. A name already there is rewritten even when the store
    // is full.
    for (uint32_t i = 0; i < used; ++i) {
        StoreSlot* slot = SlotOf(base, i);
        if (IsFree(slot)) {
            free = free == nullptr ? slot : free;
            ++freeSlots;
        } else if (NameIs(slot, name.data(), name.size())) {
            WriteValue(slot, value.data(), value.size());
            __atomic_fetch_add(&header->changeCounter, 1, __ATOMIC_RELEASE);
            return StoreStatus::kOk;
        } else {
            switchHasSlot =
                switchHasSlot || NameIs(slot, kDumpSwitchName, sizeof(kDumpSwitchName) - 1);
        }
    }
    const bool isSwitch = name == kDumpSwitchName;
    // With 255 slots used, none freed and no switch among them, freeSlots is 1: another name gets
    // kFull, while vendor.video.mntn takes slot 255.
    if (freeSlots == 0 || (freeSlots == 1 && !switchHasSlot && !isSwitch)) {
        return StoreStatus::kFull;
    }
    // Readers look at slots below usedSlots only: an unused slot is named
    // before it is counted in.
    Rename(free != nullptr ? free : SlotOf(base, used), name.data(), name.size(), value.data(),
           value.size());
    if (free == nullptr) {
        __atomic_store_n(&header->usedSlots, used + 1, __ATOMIC_RELEASE);
    }
    // Comes after the slot is written, so a reader that sees the new count also sees the change.
    __atomic_fetch_add(&header->changeCounter, 1, __ATOMIC_RELEASE);
    return StoreStatus::kOk;
}

StoreStatus UnsetInImage(unsigned char* base, const std::string& name) {
    const uint32_t used = UsedSlots(base);
    for (uint32_t i = 0; i < used; ++i) {
        StoreSlot* slot = SlotOf(base, i);
        if (!IsFree(slot) && NameIs(slot, name.data(), name.size())) {
            FreeSlot(slot);
            __atomic_fetch_add(&HeaderOf(base)->changeCounter, 1, __ATOMIC_RELEASE);
            return StoreStatus::kOk;
        }
    }
    return StoreStatus::kNotSet;
}

void RefillStoreImage(unsigned char* base, const StoreView& from, bool fresh) {
    const uint32_t used = from.SlotsInUse();
    for (uint32_t i = 0; i < used; ++i) {
        char name[kMaxParameterNameLength];
        char value[kMaxParameterValueLength];
        size_t nameLength = 0;
        size_t valueLength = 0;
        const SlotRead read = from.ReadSlotAt(i, name, &nameLength, value, &valueLength);
        StoreSlot* mine = SlotOf(base, i);
        // Compares with the name just read from `from`, to tell an update of the same parameter
        // from a slot that has changed hands.
        const bool same = !IsFree(mine) && NameIs(mine, name, nameLength);
        if (read == SlotRead::kValue) {
            if (same) {
                WriteValue(mine, value, valueLength);
            } else {
                Rename(mine, name, nameLength, value, valueLength);
            }
        } else if (read == SlotRead::kUnstable && same && !fresh) {
            // Setters keep changing it: the last whole value stays.
        } else if (!IsFree(mine)) {
            // Reached for a slot now free in `from`, and for an unstable one whose old value
            // cannot stand in: the copy had another name there, or belongs to another store.
            FreeSlot(mine);
        }
    }
    // Stored last, so newly counted slots are already filled. When `from` uses fewer slots than
    // the copy did, the lower count also takes the rest out of readers' sight.
    __atomic_store_n(&HeaderOf(base)->usedSlots, used, __ATOMIC_RELEASE);
}

}  // namespace Host
}  // namespace Kalvor
}  // namespace Vendor

// A store's bytes in memory, read and changed: a mapped store file, or a
// process's own copy of one. Memory only, no system calls: the fuzz target
// and the per-process reader use it as it is.
#ifndef KALVOR_PLATFORM_HOST_PARAMSTORE_STORE_IMAGE_H
#define KALVOR_PLATFORM_HOST_PARAMSTORE_STORE_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "StoreFormat.h"
#include "StoreSlot.h"

namespace Vendor {
namespace Kalvor {
namespace Host {

// Reads a store image of kStoreFileSize bytes. Safe from any thread and any
// number of processes while one setter writes it.
class StoreView {
public:
    using SlotRead = Host::SlotRead;

    // Reads the image at `base`, which the caller keeps valid while it reads.
    void View(const unsigned char* base) { base_ = const_cast<unsigned char*>(base); }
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
    uint32_t ChangeCounter() const {
        return base_ == nullptr
                   ? 0
                   : __atomic_load_n(&HeaderOf(base_)->changeCounter, __ATOMIC_ACQUIRE);
    }

    // For copying a store slot by slot: the slots that have been named, and
    // what slot `index` holds (`name` has room for kMaxParameterNameLength).
    uint32_t SlotsInUse() const;
    SlotRead ReadSlotAt(uint32_t index, char* name, size_t* nameLength, char* value,
                        size_t* valueLength) const;

protected:
    unsigned char* base_ = nullptr;
};

// Makes kStoreFileSize bytes of fresh memory an empty store.
void FormatStoreImage(unsigned char* base);

// Setters of the image, one at a time. A new name takes the first free
// slot, else the next unused one; the last one left is the dump switch's
// while the switch has none (kFull otherwise).
StoreStatus SetInImage(unsigned char* base, const std::string& name, const std::string& value);
StoreStatus UnsetInImage(unsigned char* base, const std::string& name);  // kNotSet

// A process's own copy of a store: RefillStoreImage makes it hold what
// `from` holds, slot by slot, unset names included. A slot of `from` that
// cannot be read whole keeps what the copy had for the same name, unless
// `fresh` (`from` is another store than the one copied last), when it reads
// as unset. Readers of the copy may read while it is refilled (with the
// usual sequence locks), but names can vanish under them: they must check
// that no refill ran meanwhile. One refill at a time.
void RefillStoreImage(unsigned char* base, const StoreView& from, bool fresh);

}  // namespace Host
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_PLATFORM_HOST_PARAMSTORE_STORE_IMAGE_H

// The descriptors of dump files whose open file description may carry the
// write lock itself, kept so that a forked child lets go of them at once.
// A child shares the parent's open file descriptions; an
// open-file-description lock is let go only when the last descriptor of its
// description is closed, so a child that kept one would hold the parent's
// lock for as long as it lives. Fixed slots: noting and forgetting a
// descriptor allocate nothing and make no system call.
#ifndef KALVOR_SRC_LOCK_DESCRIPTORS_H
#define KALVOR_SRC_LOCK_DESCRIPTORS_H

namespace Vendor {
namespace Kalvor {

// Notes `fd`; returns its slot, or -1 when every slot is taken (the
// descriptor then must not carry a lock of its own).
int NoteLockDescriptor(int fd);

// Forgets the descriptor of `slot` (from NoteLockDescriptor; -1: nothing).
// Called before the descriptor is closed: a number forgotten after its
// close could be another descriptor by then, which a child would close.
void ForgetLockDescriptor(int slot);

// In a forked child, where only the forking thread runs: closes every
// descriptor noted, which leaves the parent's locks to the parent.
void CloseLockDescriptorsInChild();

}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_SRC_LOCK_DESCRIPTORS_H

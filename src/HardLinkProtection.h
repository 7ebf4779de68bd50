// Whether the kernel lets a user hard-link only files it could change
// anyway (fs.protected_hardlinks).
#ifndef KALVOR_SRC_HARD_LINK_PROTECTION_H
#define KALVOR_SRC_HARD_LINK_PROTECTION_H

namespace Vendor {
namespace Kalvor {

// True when /proc/sys/fs/protected_hardlinks reads 1. Unreadable (no /proc,
// say) or anything else is false. Read at most once a second: only the
// administrator can change it, and an append asks on every frame.
bool HardLinksProtected();

}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_SRC_HARD_LINK_PROTECTION_H

// The platform's namespaces as they were named before the platform took one
// root, Vendor::Kalvor::Host (and ::Memory for the in-memory platform), for
// code not yet moved to the new names. New code uses the new ones.
#ifndef KALVOR_PLATFORM_SHARED_OLD_PLATFORM_NAMESPACES_H
#define KALVOR_PLATFORM_SHARED_OLD_PLATFORM_NAMESPACES_H

namespace Vendor {
namespace Kalvor {
namespace Host {}
namespace HostPlatform = Host;
}  // namespace Kalvor
}  // namespace Vendor

namespace HiLogHost = Vendor::Kalvor::Host;

#endif  // KALVOR_PLATFORM_SHARED_OLD_PLATFORM_NAMESPACES_H

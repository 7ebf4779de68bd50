// The process's own ids, kept so that a write does not ask the kernel for
// them every time; a forked child finds them asked again.
#ifndef KALVOR_SRC_PROCESS_IDS_H
#define KALVOR_SRC_PROCESS_IDS_H

#include <sys/types.h>

#include <cstdint>

namespace Vendor {
namespace Kalvor {

// The process id.
pid_t ProcessId();

// The calling thread's id (gettid), kept per thread.
uint32_t ThreadId();

// True when `owner` is the effective user. The user is kept from the last
// time it was asked and asked again only when it does not match, so a
// process that changes its user still writes the files of its new one.
bool IsEffectiveUser(uid_t owner);

// The effective user as last seen by IsEffectiveUser (asked on first use).
uid_t EffectiveUser();

}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_SRC_PROCESS_IDS_H

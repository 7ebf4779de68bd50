/*
 * Process-wide atomics carry a test's hook and its hard-link setting to the append check, with no
 * mutex on either side.
 */
#include "testing/AppendCheckSeam.h"

#include <atomic>

namespace Vendor {
namespace Kalvor {
namespace {

// Constant-initialised: there before the first dump, read by every append.
std::atomic<NameCheckHook> nameCheck{nullptr};
std::atomic<unsigned> hardLinkSetting{0};

}  // namespace

NameCheckHook SetNameCheckHook(NameCheckHook hook) {
    return nameCheck.exchange(hook);
}

void NoteNameCheck(NameCheck taken) {
    const NameCheckHook hook = nameCheck.load(std::memory_order_acquire);
    if (hook != nullptr) {
        hook(taken);
    }
}

void SetHardLinkSetting(HardLinkSetting setting) {
    const unsigned unprotected = setting == HardLinkSetting::UNPROTECTED ? 1u : 0u;
    unsigned state = hardLinkSetting.load(std::memory_order_relaxed);
    // A failed exchange reloads state, so the number is worked out afresh and of two setters at
    // once each advances it. From 0, UNPROTECTED gives 3, and KERNEL after it gives 4.
    while (!hardLinkSetting.compare_exchange_weak(state, ((state >> 1) + 1) << 1 | unprotected,
                                                  std::memory_order_acq_rel)) {
    }
}

unsigned HardLinkSettingState() {
    return hardLinkSetting.load(std::memory_order_acquire);
}

}  // namespace Kalvor
}  // namespace Vendor

/*
 * Process-wide atomics hold a test's hooks and the tallies of how writers waited and locked. A
 * setter swaps a hook in and hands back the old one, which a test can put back; the writer loads
 * it anew at each call. The tallies are never reset here, so a test compares readings from before
 * and after.
 */
#include "testing/WriteHooks.h"

#include <atomic>

namespace Vendor {
namespace Kalvor {
namespace {

// Constant-initialised: set before the first dump, read by every write.
std::atomic<BeforeWriteHook> beforeWrite{nullptr};
std::atomic<AfterShortWriteHook> afterShortWrite{nullptr};
std::atomic<BeforeHolderNoteHook> beforeHolderNote{nullptr};
std::atomic<unsigned> waitsForOtherProcesses{0};
std::atomic<unsigned> ownFileLocks{0};
std::atomic<unsigned> lockFileLocks{0};
std::atomic<unsigned> lockFileUnlocks{0};

}  // namespace

BeforeWriteHook SetBeforeWriteHook(BeforeWriteHook hook) {
    // The exchange also releases what the caller wrote before it, for the acquire load in
    // RunBeforeWriteHook to see.
    return beforeWrite.exchange(hook);
}

bool RunBeforeWriteHook(const char* path) {
    const BeforeWriteHook hook = beforeWrite.load(std::memory_order_acquire);
    return hook == nullptr || hook(path);
}

AfterShortWriteHook SetAfterShortWriteHook(AfterShortWriteHook hook) {
    return afterShortWrite.exchange(hook);
}

void RunAfterShortWriteHook(const char* path) {
    // Read once into a local: a second load for the call could find null if another thread cleared
    // the hook in between.
    const AfterShortWriteHook hook = afterShortWrite.load(std::memory_order_acquire);
    if (hook != nullptr) {
        hook(path);
    }
}

BeforeHolderNoteHook SetBeforeHolderNoteHook(BeforeHolderNoteHook hook) {
    return beforeHolderNote.exchange(hook);
}

void RunBeforeHolderNoteHook() {
    const BeforeHolderNoteHook hook = beforeHolderNote.load(std::memory_order_acquire);
    if (hook != nullptr) {
        hook();
    }
}

unsigned WaitsForOtherProcesses() {
    return waitsForOtherProcesses.load(std::memory_order_relaxed);
}

void CountWaitForOtherProcess() {
    waitsForOtherProcesses.fetch_add(1, std::memory_order_relaxed);
}

unsigned LocksTaken(WriteLockForm form) {
    // Relaxed order publishes no other data, so a test joins the writers before it relies on a
    // total.
    return (form == WriteLockForm::OWN_FILE ? ownFileLocks : lockFileLocks)
        .load(std::memory_order_relaxed);
}

unsigned LockFileUnlocks() {
    return lockFileUnlocks.load(std::memory_order_relaxed);
}

void CountLockTaken(WriteLockForm form) {
    (form == WriteLockForm::OWN_FILE ? ownFileLocks : lockFileLocks)
        .fetch_add(1, std::memory_order_relaxed);
}

void CountLockFileUnlock() {
    lockFileUnlocks.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace Kalvor
}  // namespace Vendor

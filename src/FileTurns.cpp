#include "FileTurns.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>

#include "Clocks.h"
#include "WaitBounds.h"

namespace Vendor {
namespace Kalvor {

// One file that threads of ours write or wait to write. A slot is free when
// nobody holds or waits for it.
struct TurnSlot {
    uint64_t key;
    int users;  // the holder and the waiters
    bool held;
    uint32_t holderLength;
    int64_t newest;
};

namespace {

// More files written at the same moment than codec threads exist.
constexpr int kSlots = 128;

// Plain data with static initialisers: there before the first call, never
// destroyed under a thread that dumps while the process exits. The mutex
// is held for a scan of the table, never across a write; a released turn
// wakes the waiters of every file, each of which looks at its own slot.
pthread_mutex_t tableMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t turnReleased = PTHREAD_COND_INITIALIZER;
TurnSlot slots[kSlots];
// Slots from here on have never been used: a scan stops there, so that it
// costs the number of files written at once, not the table's size.
int slotsUsed = 0;

// The threads of the parent that held or waited for turns do not exist in
// a forked child: it starts with an empty table.
void Prepare() {
    pthread_mutex_lock(&tableMutex);
}
void InParent() {
    pthread_mutex_unlock(&tableMutex);
}
void InChild() {
    for (TurnSlot& slot : slots) {
        slot = TurnSlot{};
    }
    slotsUsed = 0;
    (void)pthread_mutex_init(&tableMutex, nullptr);
    (void)pthread_cond_init(&turnReleased, nullptr);
}

TurnSlot* FindOrClaim(uint64_t key) {
    TurnSlot* free = nullptr;
    for (int i = 0; i < slotsUsed; ++i) {
        TurnSlot& slot = slots[i];
        if (slot.users > 0 && slot.key == key) {
            return &slot;
        }
        if (slot.users == 0 && free == nullptr) {
            free = &slot;
        }
    }
    if (free == nullptr && slotsUsed < kSlots) {
        free = &slots[slotsUsed++];
    }
    if (free != nullptr) {
        *free = TurnSlot{key, 0, false, 0, 0};
    }
    return free;
}

// The condition variable waits against CLOCK_REALTIME; the bound is kept
// in CLOCK_MONOTONIC, so a clock step shortens or lengthens only one wait
// of at most 10 ms.
void WaitBriefly(int64_t remainingNs) {
    const int64_t step = remainingNs < 10LL * 1000 * 1000 ? remainingNs : 10LL * 1000 * 1000;
    timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    int64_t ns = until.tv_nsec + step;
    until.tv_sec += static_cast<time_t>(ns / 1000000000);
    until.tv_nsec = static_cast<long>(ns % 1000000000);
    (void)pthread_cond_timedwait(&turnReleased, &tableMutex, &until);
}

}  // namespace

bool FileTurn::Take(uint64_t key, uint32_t length) {
    Leave();
    static const bool watching = pthread_atfork(Prepare, InParent, InChild) == 0;
    (void)watching;
    pthread_mutex_lock(&tableMutex);
    TurnSlot* slot = FindOrClaim(key);
    if (slot == nullptr) {
        pthread_mutex_unlock(&tableMutex);
        return false;
    }
    ++slot->users;
    const int64_t start = MonotonicNs();
    while (slot->held) {
        const int64_t remaining = WaitAllowanceNs(slot->holderLength) - (MonotonicNs() - start);
        if (remaining <= 0) {
            --slot->users;
            pthread_mutex_unlock(&tableMutex);
            return false;
        }
        WaitBriefly(remaining);
    }
    slot->held = true;
    slot->holderLength = length;
    pthread_mutex_unlock(&tableMutex);
    slot_ = slot;
    return true;
}

void FileTurn::Leave() {
    if (slot_ == nullptr) {
        return;
    }
    pthread_mutex_lock(&tableMutex);
    slot_->held = false;
    --slot_->users;
    pthread_mutex_unlock(&tableMutex);
    pthread_cond_broadcast(&turnReleased);
    slot_ = nullptr;
}

int64_t FileTurn::Newest() const {
    return slot_ == nullptr ? 0 : slot_->newest;
}

void FileTurn::SetNewest(int64_t ns) {
    if (slot_ != nullptr && ns > slot_->newest) {
        slot_->newest = ns;
    }
}

}  // namespace Kalvor
}  // namespace Vendor

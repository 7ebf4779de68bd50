#include "BusyFiles.h"

#include <pthread.h>

namespace Vendor {
namespace Kalvor {
namespace {

struct BusyFile {
    dev_t dev;
    ino_t ino;
    int64_t untilNs;  // 0: a free row
};

constexpr int kRows = 16;

// Plain data with a static initialiser: there before the first call, never
// destroyed under a codec thread that dumps while the process exits. The
// mutex is held for a scan of sixteen rows, never across a wait.
pthread_mutex_t tableMutex = PTHREAD_MUTEX_INITIALIZER;
BusyFile table[kRows];

BusyFile* Find(dev_t dev, ino_t ino) {
    for (BusyFile& row : table) {
        if (row.untilNs != 0 && row.dev == dev && row.ino == ino) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

bool InBackOff(dev_t dev, ino_t ino, int64_t nowNs) {
    pthread_mutex_lock(&tableMutex);
    const BusyFile* row = Find(dev, ino);
    const bool backingOff = row != nullptr && nowNs < row->untilNs;
    pthread_mutex_unlock(&tableMutex);
    return backingOff;
}

void StartBackOff(dev_t dev, ino_t ino, int64_t nowNs) {
    pthread_mutex_lock(&tableMutex);
    BusyFile* row = Find(dev, ino);
    if (row == nullptr) {
        row = &table[0];
        for (BusyFile& candidate : table) {
            if (candidate.untilNs < row->untilNs) {
                row = &candidate;
            }
        }
    }
    *row = BusyFile{dev, ino, nowNs + kBusyBackOffNs};
    pthread_mutex_unlock(&tableMutex);
}

}  // namespace Kalvor
}  // namespace Vendor

#include "ProcessLockFile.h"

#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "Clocks.h"
#include "DumpLog.h"
#include "DumpMessages.h"
#include "LockDescriptors.h"
#include "LockDirectory.h"
#include "SizeLimitedWrite.h"
#include "WaitBounds.h"

namespace Vendor {
namespace Kalvor {
namespace {

constexpr uint32_t kNotes = 1024;
constexpr size_t kBoardBytes = kNotes * sizeof(HolderNote);
static_assert(sizeof(HolderNote) == 32, "the board's layout is shared by 32- and 64-bit processes");
static_assert(offsetof(HolderNote, waiterLookUs) == 20,
              "a waiter's time goes in a word that no earlier layout wrote");
constexpr int64_t kRetryNs = 1000LL * 1000 * 1000;

// One lock directory seen by this process. Entries are never closed while
// the process runs: a thread may hold a lock in any of them. TMPDIR changes
// only in tests, so a few entries do.
struct Entry {
    bool used;
    uid_t user;
    char tmpdir[PATH_MAX];  // TMPDIR as it was when dir was made from it
    char dir[PATH_MAX];
    LockFile file;
    int64_t retryAtNs;  // when fd is -1: when to try again
    bool untrustedLogged;
};

constexpr int kEntries = 8;
pthread_mutex_t entriesMutex = PTHREAD_MUTEX_INITIALIZER;
Entry entries[kEntries];
int nextVictim = 0;

void Prepare() {
    pthread_mutex_lock(&entriesMutex);
}
void InParent() {
    pthread_mutex_unlock(&entriesMutex);
}
// The child's descriptors share the parent's open file descriptions, and
// with them the parent's locks: the child closes them (which leaves the
// parent's locks alone) and opens its own on first use. So it does with the
// dump files that another thread was appending to when the process forked,
// whose own byte may be that thread's lock: kept open in a child, they
// would keep the lock past the parent's close.
void InChild() {
    CloseLockDescriptorsInChild();
    for (Entry& entry : entries) {
        if (entry.used && entry.file.fd >= 0) {
            close(entry.file.fd);
        }
        if (entry.file.notes != nullptr) {
            (void)munmap(entry.file.notes, kBoardBytes);
        }
        entry = Entry{};
    }
    nextVictim = 0;
    (void)pthread_mutex_init(&entriesMutex, nullptr);
}

HolderNote* MapBoard(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return nullptr;
    }
    // Grown, never shrunk: another process may have it mapped. A process
    // whose file-size limit is below the board's size does not grow it (the
    // kernel would answer with SIGXFSZ, which kills a codec): unless another
    // process has grown it already, it locks without the board, and its
    // waits go by time alone.
    if (st.st_size < static_cast<off_t>(kBoardBytes) &&
        (FileSizeLimit() < kBoardBytes || ftruncate(fd, static_cast<off_t>(kBoardBytes)) != 0)) {
        return nullptr;
    }
    void* board = mmap(nullptr, kBoardBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return board == MAP_FAILED ? nullptr : static_cast<HolderNote*>(board);
}

// Opens the entry's lock file; says whether it was refused as untrusted.
LockFileOpening Open(Entry& entry, int64_t now) {
    int fd = -1;
    const LockFileOpening opening = OpenLockFile(entry.dir, entry.user, fd);
    if (opening == LockFileOpening::OPENED) {
        entry.file.fd = fd;
        entry.file.notes = MapBoard(fd);
        entry.untrustedLogged = false;
    } else {
        entry.retryAtNs = now + kRetryNs;
    }
    return opening;
}

// The entry of `user` for the lock directory that TMPDIR names now; nullptr
// when that path does not fit. TMPDIR's text is compared, so that the path
// is made only when it changes.
Entry* Find(uid_t user) {
    const char* tmpdir = std::getenv("TMPDIR");
    const char* source = tmpdir != nullptr ? tmpdir : "";
    for (Entry& entry : entries) {
        if (entry.used && entry.user == user && std::strcmp(entry.tmpdir, source) == 0) {
            return &entry;
        }
    }
    char dir[PATH_MAX];
    if (std::strlen(source) >= sizeof(Entry::tmpdir) || !LockDirectoryPath(user, dir)) {
        return nullptr;
    }
    Entry& entry = entries[nextVictim];
    nextVictim = (nextVictim + 1) % kEntries;
    entry = Entry{};
    entry.used = true;
    entry.user = user;
    std::strcpy(entry.tmpdir, source);
    std::strcpy(entry.dir, dir);
    return &entry;
}

}  // namespace

HolderNote* NoteFor(const LockFile& file, uint32_t key) {
    return file.notes == nullptr ? nullptr : &file.notes[key % kNotes];
}

LockFile ProcessLockFile(uid_t user) {
    static const bool watching = pthread_atfork(Prepare, InParent, InChild) == 0;
    (void)watching;
    pthread_mutex_lock(&entriesMutex);
    Entry* entry = Find(user);
    LockFile file;
    if (entry != nullptr) {
        if (entry->file.fd < 0) {
            const int64_t now = MonotonicNs();
            if ((entry->retryAtNs == 0 || now >= entry->retryAtNs) &&
                Open(*entry, now) == LockFileOpening::UNTRUSTED && !entry->untrustedLogged) {
                entry->untrustedLogged = true;
                DUMP_LOGE(KALVOR_MSG_LOCK_DIR_UNTRUSTED, entry->dir);
            }
        }
        file = entry->file;
    }
    pthread_mutex_unlock(&entriesMutex);
    return file;
}

}  // namespace Kalvor
}  // namespace Vendor

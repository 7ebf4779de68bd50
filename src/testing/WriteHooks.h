// A seam in the writer for the library's own tests: a function called right
// before a buffer goes to its file, after every check and under the file's
// lock, so that a test can slow one file's writes, hold a writer between
// its check and its write, make a write fail, or unwind out of it; one
// called after an append came out short, before its cut-back; one called
// between taking the lock and noting the holder on the board; and counts
// of the writer's waits for other processes and of the locks it took. The shipped library never
// sets the hooks nor reads the count; their symbols are not exported.
#ifndef KALVOR_SRC_TESTING_WRITE_HOOKS_H
#define KALVOR_SRC_TESTING_WRITE_HOOKS_H

namespace Vendor {
namespace Kalvor {

// Called with the path the buffer is for (the dump name, not a temporary
// one); returns false to have the write fail as a write of no bytes.
using BeforeWriteHook = bool (*)(const char* path);

// Sets the hook (nullptr: none) for every thread; returns the previous one.
BeforeWriteHook SetBeforeWriteHook(BeforeWriteHook hook);

// What the writer calls: true when no hook is set.
bool RunBeforeWriteHook(const char* path);

// Called with the dump name after an append came out short, before its
// bytes are cut back, still under the file's lock: a test lands another
// writer's bytes there.
using AfterShortWriteHook = void (*)(const char* path);

// Sets the hook (nullptr: none) for every thread; returns the previous one.
AfterShortWriteHook SetAfterShortWriteHook(AfterShortWriteHook hook);

// What the writer calls.
void RunAfterShortWriteHook(const char* path);

// Called after a writer took the lock between processes and before it
// notes itself on the board: a test keeps a holder there, as a busy machine
// may keep it off the processor.
using BeforeHolderNoteHook = void (*)();

// Sets the hook (nullptr: none) for every thread; returns the previous one.
BeforeHolderNoteHook SetBeforeHolderNoteHook(BeforeHolderNoteHook hook);

// What the writer calls.
void RunBeforeHolderNoteHook();

// How often a writer of this process went into the wait for a lock that
// another process holds or that others wait for: a test tells from it
// whether an append took the lock at its first try.
unsigned WaitsForOtherProcesses();

// What the writer calls as it goes into that wait.
void CountWaitForOtherProcess();

// The two places the lock between processes can be taken in: a byte of the
// dump file's own descriptor (let go by the append's close) or a byte of the
// user's lock file (let go by an unlock of its own).
enum class WriteLockForm { OWN_FILE, LOCK_FILE };

// How many locks of `form` this process's writers took, and how many
// unlocks of the lock file they made: a test tells from them which lock an
// append took and whether it made a call to let it go.
unsigned LocksTaken(WriteLockForm form);
unsigned LockFileUnlocks();

// What the writer calls as it takes a lock, and as it unlocks the lock file.
void CountLockTaken(WriteLockForm form);
void CountLockFileUnlock();

}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_SRC_TESTING_WRITE_HOOKS_H

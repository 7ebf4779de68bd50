// A seam in the writer for the library's own tests: a function called right
// before a buffer goes to its file, after every check and under the file's
// lock, so that a test can slow one file's writes, hold a writer between
// its check and its write, make a write fail, or unwind out of it. The
// shipped library never sets it; its symbols are not exported.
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

}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_SRC_TESTING_WRITE_HOOKS_H

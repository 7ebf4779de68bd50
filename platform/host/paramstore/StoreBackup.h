// The text form of the parameters that `kalvor-param save` writes and
// `kalvor-param restore` reads:
//
//   # kalvor-param parameters
//   vendor.video.mntn = setsave,0,1,30,1
//   debug.note = two\nlines, a backslash \\ and a byte \x1b
//
// One parameter a line, "NAME = VALUE", the value escaped as `kalvor-param
// get` prints it (Escaped), so that any value, newlines, backslashes and
// control bytes included, reads back byte for byte. Lines beginning with '#'
// and empty lines are comments; "NAME =" at the end of a line is an empty
// value (editors strip the trailing space).
#ifndef KALVOR_PLATFORM_HOST_PARAMSTORE_STORE_BACKUP_H
#define KALVOR_PLATFORM_HOST_PARAMSTORE_STORE_BACKUP_H

#include <string>
#include <vector>

#include "StoreFormat.h"

namespace Vendor {
namespace Kalvor {
namespace Host {

std::string FormatBackup(const std::vector<Parameter>& parameters);

// The longest backup `save` writes: the heading, and every slot with a name
// and a value of the longest, each byte of the value escaped (4 characters).
// A reader needs no more of a file than this; a longer one is no backup of
// this store (hand-added comments count against it too).
constexpr size_t kMaxBackupBytes =
    sizeof("# kalvor-param parameters\n") - 1 +
    size_t{kStoreSlotCount} * (kMaxParameterNameLength + 3 + 4 * kMaxSettableValueLength + 1);

// Reads a whole backup. False, with the number of the first bad `line` and
// what is wrong with it, for a line that is not a parameter, a name given
// twice, or more names than a store holds.
bool ParseBackup(const std::string& text, std::vector<Parameter>* parameters, size_t* line,
                 std::string* problem);

}  // namespace Host
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_PLATFORM_HOST_PARAMSTORE_STORE_BACKUP_H

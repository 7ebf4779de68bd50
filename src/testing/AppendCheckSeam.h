// A seam in the append check for the library's own tests: which of its ways
// an append's check took, and the kernel's hard-link setting replaced by
// "unprotected", so that a test can run the full check where the kernel
// protects hard links. The shipped library never sets either; its symbols
// are not exported.
#ifndef KALVOR_SRC_TESTING_APPEND_CHECK_SEAM_H
#define KALVOR_SRC_TESTING_APPEND_CHECK_SEAM_H

namespace Vendor {
namespace Kalvor {

// The ways an append's check can pass or end.
enum class NameCheck {
    OWN_DIRECTORY,    // a directory in which only this user can make names
    PROTECTED_LINKS,  // nobody else can link the file: its own test is the check
    FULL_PROOF,       // the directory's lock passed and the descriptor's name read
};

// Called with the way each check took (nullptr: none); for every thread.
using NameCheckHook = void (*)(NameCheck taken);
NameCheckHook SetNameCheckHook(NameCheckHook hook);
// What the check calls: nothing happens when no hook is set.
void NoteNameCheck(NameCheck taken);

// Where the check takes the hard-link setting from.
enum class HardLinkSetting {
    KERNEL,       // read from the kernel (the library's only way)
    UNPROTECTED,  // taken as "links unprotected" whatever the kernel says
};

// Sets it for every thread; whatever was read from the kernel before is
// forgotten, so that the next check reads it again.
void SetHardLinkSetting(HardLinkSetting setting);

// What the library reads: the setting in the lowest bit (1: unprotected),
// and above it a number that changes at every SetHardLinkSetting.
unsigned HardLinkSettingState();

}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_SRC_TESTING_APPEND_CHECK_SEAM_H

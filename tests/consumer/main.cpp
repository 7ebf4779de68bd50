// A codec stand-in built against the installed library, through the
// include form of the installed layout; OldInclude.cpp takes the older one.
#define KALVOR_EXPORT "the includer's own"
#include <kalvordfx/DataDump.h>

// The header gives back an includer's macro of the same name, and leaves
// none of its own behind.
static_assert(sizeof(KALVOR_EXPORT) == sizeof("the includer's own"), "KALVOR_EXPORT changed");
#undef KALVOR_EXPORT

void SaveThroughTheOldInclude();

int main() {
    Vendor::Kalvor::DataDump::GetInstance().SaveVencRoiData("installed\n");
    SaveThroughTheOldInclude();
    return 0;
}

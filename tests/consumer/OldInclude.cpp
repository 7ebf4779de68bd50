// The include form from before the header's directory was on the path.
#include <DataDump.h>

#ifdef KALVOR_EXPORT
#error "the public header leaves KALVOR_EXPORT defined"
#endif

void SaveThroughTheOldInclude() {
    Vendor::Kalvor::DataDump::GetInstance().SaveVencRoiData("old include\n");
}

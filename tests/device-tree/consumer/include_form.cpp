// The header by its installed layout's form, beside smoke.cpp's plain one:
// both must compile for a component that takes the library through
// external_deps.
#include <kalvordfx/DataDump.h>

Vendor::Kalvor::DataDump& SmokeInstance() {
    return Vendor::Kalvor::DataDump::GetInstance();
}

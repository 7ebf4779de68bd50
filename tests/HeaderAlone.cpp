// The public header compiles with nothing included before it.
#include "DataDump.h"

Vendor::Kalvor::DataDump& KalvorHeaderAloneProbe() {
    return Vendor::Kalvor::DataDump::GetInstance();
}

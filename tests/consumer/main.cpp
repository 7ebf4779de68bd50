// A codec stand-in built against the installed library.
#include <DataDump.h>

int main() {
    Vendor::Kalvor::DataDump::GetInstance().SaveVencRoiData("installed\n");
    return 0;
}

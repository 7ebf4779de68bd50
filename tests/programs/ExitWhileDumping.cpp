// Codec threads that keep dumping while the main thread exits the process:
// every entry of the library stays usable until the last thread is gone.
// Arguments: the parameter directory and the number of milliseconds to run.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "DataDump.h"
#include "ParamStore.h"

using Vendor::Kalvor::DataDump;

namespace {

void DumpForever(int module) {
    const std::string frame(4096, 'f');
    Vendor::Kalvor::SaveFrameDataParameter parameter;
    parameter.moduleId = static_cast<Vendor::Kalvor::MntnDataModuleIdType>(module);
    parameter.size = frame.size();
    parameter.width = 64;
    parameter.height = 32;
    const uint8_t hdr[] = {1, 2, 3};
    Vendor::Kalvor::ImageCrc crc;
    for (;;) {
        DataDump& dump = DataDump::GetInstance();
        dump.SaveFrameData(frame.data(), module == 0 ? "DECODER_INPUT" : "DECODER_OUTPUT",
                           parameter);
        dump.SaveHdrDynData(hdr, sizeof(hdr));
        dump.SaveVencRoiData("roi\n");
        dump.SaveCrcImgData(&crc);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    // Dump a frame count that outlasts the run, in both modes.
    if (Vendor::Kalvor::Host::SetParameter(argv[1], "vendor.video.mntn", "setsave,0,1,1000000,1") !=
        Vendor::Kalvor::Host::StoreStatus::kOk) {
        return 3;
    }
    for (int module = 0; module < 2; ++module) {
        std::thread(DumpForever, module).detach();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
    std::exit(0);  // runs the exit handlers while the threads still dump
}

// Arbitrary switch texts, frame records and side data through the public
// entries of a fresh service instance.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DataDumpTestPeer.h"
#include "FuzzInput.h"
#include "MemoryPlatform.h"

using namespace Vendor::Kalvor;

namespace {

// Created on first use and kept for the process; the process id keeps fuzzers running side by side
// out of each other's files.
const std::string& Dir() {
    static const std::string dir = [] {
        std::string path = std::filesystem::temp_directory_path().string() + "/kalvor-fuzz-" +
                           std::to_string(getpid());
        std::filesystem::create_directories(path);
        return path;
    }();
    return dir;
}

// Real names beside a lower-case one, an empty one and an unknown one. The choice below takes a
// byte modulo 6, so the length of this table and that number must change together.
const char* const kPorts[] = {
    "DECODER_INPUT", "DECODER_OUTPUT", "ENCODER_INPUT", "decoder_output", "", "PORT"};

}  // namespace

// Reads the input as a little program: one byte picks an entry, the next ones its arguments. No
// result is checked, so a run fails only when a call crashes, hangs or trips a sanitizer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<uint8_t> frame(4096, 0x5a);
    std::error_code ignored;
    // Files left by the previous input would make a run depend on its predecessors, and a failure
    // hard to reproduce.
    for (const auto& entry : std::filesystem::directory_iterator(Dir(), ignored)) {
        std::filesystem::remove_all(entry.path(), ignored);
    }
    Vendor::Kalvor::Memory::SetRenderLogs(true);
    // These settings outlive a run: the last input may have left a switch text or a very long
    // directory behind, so both are put back before the instance is created.
    Vendor::Kalvor::Memory::SetDumpDir(Dir());
    Vendor::Kalvor::Memory::SetParameter("");
    auto dump = DataDumpTestPeer::Create();
    FuzzInput input(data, size);
    for (int step = 0; step < 64 && !input.Empty(); ++step) {
        switch (input.Take<uint8_t>() % 6) {
            case 0:
                Vendor::Kalvor::Memory::SetParameter(input.TakeString(255));
                break;
            case 1: {
                SaveFrameDataParameter parameter;
                parameter.moduleId = static_cast<MntnDataModuleIdType>(input.Take<int32_t>());
                uint64_t size64 = input.Take<uint64_t>();
                // The frame is the harness's 4 KiB buffer: only sizes the
                // library refuses may exceed it.
                parameter.size = size64 > UINT32_MAX ? size64 : size64 % (frame.size() + 1);
                parameter.width = input.Take<uint32_t>();
                parameter.height = input.Take<uint32_t>();
                parameter.channel = input.Take<int32_t>();
                parameter.bitDepth = input.Take<uint32_t>();
                uint8_t portChoice = input.Take<uint8_t>();
                // 200 of the 256 byte values pick from the table, 7 giving DECODER_OUTPUT for
                // instance; the rest take the name from the input.
                std::string port =
                    portChoice < 200 ? kPorts[portChoice % 6] : input.TakeString(255);
                dump->SaveFrameData(input.Take<uint8_t>() == 0 ? nullptr : frame.data(), port,
                                    parameter);
                break;
            }
            case 2: {
                std::string bytes = input.TakeString(255);
                bool null = input.Take<uint8_t>() == 0;
                // A null block goes in with length 0 or with the string's length, so null with a
                // non-zero length is tried too. The extra byte is consumed only when the block is
                // null.
                dump->SaveHdrDynData(
                    null ? nullptr : reinterpret_cast<const uint8_t*>(bytes.data()),
                    null && input.Take<uint8_t>() == 0 ? 0 : static_cast<uint32_t>(bytes.size()));
                break;
            }
            case 3:
                dump->SaveVencRoiData(input.TakeString(255));
                break;
            case 4: {
                ImageCrc crc;
                crc.hasLeadingFrame = input.Take<uint8_t>();
                crc.leadingLumaCrc = input.Take<uint32_t>();
                crc.leadingChromaCrc = input.Take<uint32_t>();
                crc.lumaCrc = input.Take<uint32_t>();
                crc.chromaCrc = input.Take<uint32_t>();
                dump->SaveCrcImgData(input.Take<uint8_t>() == 0 ? nullptr : &crc);
                break;
            }
            // An even byte returns to the plain directory; an odd one appends 0 to 255 letters.
            // The choice holds for later steps until this case comes up again.
            default:
                // A long directory pushes paths past the path buffer.
                Vendor::Kalvor::Memory::SetDumpDir(
                    input.Take<uint8_t>() % 2 == 0
                        ? Dir()
                        : Dir() + "/" + std::string(input.Take<uint8_t>(), 'd'));
                break;
        }
    }
    return 0;
}

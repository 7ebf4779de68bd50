// The readers of files that come from outside (a device's dump directory,
// a reference from elsewhere), each on arbitrary bytes: a YUV4MPEG2
// header, the CRC log's lines, the HDR log's lines, and a dump file's
// name. The first byte picks the reader; files are written to the one
// scratch file (FuzzScratchFile.h). What each reader hands on must be
// within what the bytes hold.
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "FuzzScratchFile.h"
#include "dump/pictures/Y4m.h"
#include "formats/CrcLog.h"
#include "formats/DumpName.h"
#include "formats/Picture420.h"
#include "hdr/HdrRecordReader.h"

using namespace Vendor::Kalvor;

namespace {

void Y4mHeader(const std::string& bytes) {
    DumpTool::Y4mReader reader;
    if (!reader.Open(FuzzScratchFileOf(bytes)).ok()) {
        return;
    }
    const uint64_t frameBytes = reader.picture().frameBytes();
    if (frameBytes == 0 || reader.Frames() * (frameBytes + 6) > bytes.size()) {
        __builtin_trap();  // frames the file cannot hold
    }
    if (reader.Frames() != 0) {
        std::vector<uint8_t> part(frameBytes < 64 ? frameBytes : 64);
        (void)reader.ReadPart(reader.Frames() - 1, 0, part.data(), part.size());
    }
}

void CrcLogLines(const std::string& bytes) {
    std::vector<DumpTool::LogFrame> frames;
    uint64_t ignored = 0;
    if (!DumpTool::ReadCrcLog(FuzzScratchFileOf(bytes), frames, ignored).ok()) {
        __builtin_trap();  // a regular file is always read
    }
    // Each frame takes two lines of at least 22 bytes.
    if (frames.size() * 44 > bytes.size() + 2) {
        __builtin_trap();
    }
}

void HdrLogLines(const std::string& bytes) {
    DumpTool::RecordReader reader(FuzzScratchFileOf(bytes));
    if (!reader.Open().ok()) {
        __builtin_trap();
    }
    Tools::Hdr10PlusRecord record;
    uint64_t number = 0;
    std::string problem;
    uint64_t lines = 0;
    while (reader.NextLine(record, number, problem)) {
        if (number != ++lines) {
            __builtin_trap();  // lines numbered from 1, each once
        }
    }
    if (lines > bytes.size() + 1) {
        __builtin_trap();
    }
}

void DumpFileName(const std::string& bytes) {
    Tools::DumpName name;
    if (!Tools::ParseDumpName(bytes, name)) {
        return;
    }
    Tools::KindName(name.kind);
    const Tools::Layout layout = Tools::GuessLayout(name, bytes.size());
    Tools::Picture420 picture;
    if (name.width != 0) {
        (void)Tools::Picture420::Make(name.width, name.height, layout, picture);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const uint8_t which = input.Take<uint8_t>() % 4;
    const std::string bytes = input.TakeRest();
    switch (which) {
        case 0:
            Y4mHeader(bytes);
            break;
        case 1:
            CrcLogLines(bytes);
            break;
        case 2:
            HdrLogLines(bytes);
            break;
        default:
            DumpFileName(bytes);
            break;
    }
    return 0;
}

// The readers of a codec's padded buffer, on any picture size, layout and
// padding, over a file of arbitrary bytes: the CRC pair read in pieces
// straight from the file (the visible rows, and the whole buffer) and the
// frame read whole and unpadded must agree, byte for byte, with a plain CRC
// of what they stand for; and the buffer the layout resolver reads a file
// of that size as must hold the picture. The file is the one scratch file
// (FuzzScratchFile.h).
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "FuzzScratchFile.h"
#include "dump/pictures/CrcLogs.h"
#include "dump/pictures/FrameReader.h"
#include "dump/pictures/LayoutResolver.h"
#include "dump/pictures/PaddedFrame.h"
#include "formats/Picture420.h"
#include "formats/PlaneCrc.h"

using namespace Vendor::Kalvor;
using Tools::Picture420;

namespace {

// The CRC of `rows` rows of `rowBytes` bytes, `stride` apart from `at`.
uint32_t RowsCrc(const uint8_t* at, uint64_t stride, uint64_t rows, uint64_t rowBytes,
                 uint32_t crc) {
    for (uint64_t row = 0; row < rows; ++row) {
        crc = Tools::PlaneCrc32Continue(crc, at + row * stride, rowBytes);
    }
    return crc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const uint32_t width = input.Take<uint8_t>() % 40 + 1;
    const uint32_t height = input.Take<uint8_t>() % 40 + 1;
    const Tools::Layout layout = static_cast<Tools::Layout>(input.Take<uint8_t>() % 4);
    const uint64_t extraStride = input.Take<uint8_t>() % 48;
    const uint32_t extraRows = input.Take<uint8_t>() % 12;
    const std::string bytes = input.TakeRest();
    Picture420 picture;
    Picture420 stored;
    if (!Picture420::Make(width, height, layout, picture).ok() ||
        !Picture420::Pad(picture, picture.lumaRowBytes() + extraStride, height + extraRows, stored)
             .ok()) {
        return 0;  // a padding the layout refuses (an odd stride of 16-bit samples)
    }
    FuzzScratchFileOf(bytes);
    DumpTool::FrameReader reader;
    if (!reader.Open(FuzzScratchFile()).ok()) {
        __builtin_trap();  // a regular file is always read
    }
    reader.SetPicture(stored);
    if (reader.Frames() * stored.bufferBytes() + reader.LeftoverBytes() != bytes.size()) {
        __builtin_trap();  // frames and leftover are the file
    }
    std::vector<uint8_t> frame;
    std::vector<uint8_t> packed(static_cast<size_t>(picture.frameBytes()));
    for (uint64_t index = 0; index < reader.Frames() && index < 3; ++index) {
        uint32_t luma = 0;
        uint32_t chroma = 0;
        if (!DumpTool::BufferCrc(reader, stored, index, DumpTool::CrcArea::kVisible, luma, chroma)
                 .ok() ||
            !reader.Read(index, frame).ok()) {
            __builtin_trap();
        }
        const uint8_t* buffer = frame.data();
        const uint8_t* chromaAt = buffer + stored.bufferLumaBytes();
        uint32_t wantChroma = 0;
        for (uint32_t plane = 0; plane < stored.chromaPlanes(); ++plane) {
            wantChroma =
                RowsCrc(chromaAt + plane * stored.bufferChromaPlaneBytes(), stored.chromaStride(),
                        stored.chromaHeight(), stored.chromaRowBytes(), wantChroma);
        }
        if (luma != RowsCrc(buffer, stored.stride(), height, stored.lumaRowBytes(), 0) ||
            chroma != wantChroma) {
            __builtin_trap();  // the pieces' CRC is the visible rows' CRC
        }
        DumpTool::UnpadFrame(buffer, stored, packed.data());
        if (Tools::PlaneCrc32(packed.data(), picture.lumaBytes()) != luma ||
            (layout != Tools::Layout::kNv21 &&
             Tools::PlaneCrc32(packed.data() + picture.lumaBytes(), picture.chromaBytes()) !=
                 chroma)) {
            __builtin_trap();  // the unpadded frame is the visible rows
        }
        if (!DumpTool::BufferCrc(reader, stored, index, DumpTool::CrcArea::kBuffer, luma, chroma)
                 .ok() ||
            luma != Tools::PlaneCrc32(buffer, stored.bufferLumaBytes())) {
            __builtin_trap();  // the whole buffer's luma is its allocated plane
        }
    }
    // The buffer the resolver reads a file of this size as: one that holds
    // the picture. No CRC log beside it: the size and the pictures decide.
    DumpTool::LayoutQuestion question;
    question.paths = {FuzzScratchFile()};
    question.bytes = bytes.size();
    question.picture = picture;
    DumpTool::CaptureOptions options;
    options.sayBuffer = false;
    DumpTool::LayoutDecision decision;
    if (DumpTool::ResolveLayout(question, options, DumpTool::CrcLogRef(), decision).ok()) {
        const Picture420& chosen = decision.chosen.buffer;
        if (chosen.width() != width || chosen.height() != height ||
            chosen.bufferBytes() < picture.frameBytes()) {
            __builtin_trap();
        }
    }
    return 0;
}

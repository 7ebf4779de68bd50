#include "dump/pictures/PaddedFrame.h"

#include <algorithm>
#include <cstring>

#include "formats/PlaneCrc.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Layout;
using Tools::Picture420;

// Small enough that a piece is still in the core's cache when the CRC
// reads it: 64 KiB pieces took 15% less time than 256 KiB ones. A piece
// ends where the reader's block does, too.
constexpr uint64_t kPiece = 64 * 1024;

// `rows` rows of `rowBytes` bytes, `stride` apart from `offset` of the file,
// into a CRC.
Tools::Status RowsCrc(FrameReader& reader, uint64_t offset, uint64_t stride, uint64_t rows,
                      uint64_t rowBytes, uint32_t& crc) {
    const uint8_t* data = nullptr;
    uint64_t n = 0;
    if (rowBytes == stride) {
        // Rows without padding are one run of bytes.
        const uint64_t end = offset + rows * stride;
        while (offset < end) {
            if (Tools::Status status = reader.View(offset, std::min(kPiece, end - offset), data, n);
                !status.ok()) {
                return status;
            }
            crc = Tools::PlaneCrc32Continue(crc, data, n);
            offset += n;
        }
        return Tools::Status::Ok();
    }
    // The rows' span read in the same pieces as a packed plane, the CRC
    // taken over the visible part of each row a piece holds: the reads are
    // those of a packed capture (fewer pieces than a read a row, each as
    // cheap to copy), the padding inside the span read and skipped.
    const uint64_t end = offset + (rows - 1) * stride + rowBytes;
    uint64_t row = 0;
    for (uint64_t at = offset; at < end;) {
        if (Tools::Status status = reader.View(at, std::min(kPiece, end - at), data, n);
            !status.ok()) {
            return status;
        }
        for (; row < rows; ++row) {
            const uint64_t first = std::max(at, offset + row * stride);
            const uint64_t last = std::min(at + n, offset + row * stride + rowBytes);
            if (first < last) {
                crc = Tools::PlaneCrc32Continue(crc, data + (first - at), last - first);
            }
            if (offset + row * stride + rowBytes > at + n) {
                break;  // the row goes on in the next piece
            }
        }
        at += n;
    }
    return Tools::Status::Ok();
}

// `rows` rows `stride` apart into rows `rowBytes` apart; for NV21 each
// chroma pair turned round.
void CopyRows(const uint8_t* from, uint64_t stride, uint64_t rows, uint64_t rowBytes, bool swap,
              uint8_t* to) {
    for (uint64_t row = 0; row < rows; ++row) {
        const uint8_t* in = from + row * stride;
        uint8_t* out = to + row * rowBytes;
        if (!swap) {
            std::memcpy(out, in, static_cast<size_t>(rowBytes));
            continue;
        }
        for (uint64_t k = 0; k + 1 < rowBytes; k += 2) {
            out[k] = in[k + 1];
            out[k + 1] = in[k];
        }
    }
}

}  // namespace

Picture420 VisiblePicture(const Picture420& stored) {
    Picture420 visible;
    // The sides were checked when `stored` was made.
    (void)Picture420::Make(stored.width(), stored.height(),
                           stored.layout() == Layout::kNv21 ? Layout::kNv12 : stored.layout(),
                           visible);
    return visible;
}

void UnpadFrame(const uint8_t* buffer, const Picture420& stored, uint8_t* packed) {
    CopyRows(buffer, stored.stride(), stored.height(), stored.lumaRowBytes(), false, packed);
    const uint8_t* chroma = buffer + stored.bufferLumaBytes();
    uint8_t* out = packed + stored.lumaBytes();
    const uint64_t rowBytes = stored.chromaRowBytes();
    for (uint32_t plane = 0; plane < stored.chromaPlanes(); ++plane) {
        CopyRows(chroma + plane * stored.bufferChromaPlaneBytes(), stored.chromaStride(),
                 stored.chromaHeight(), rowBytes, stored.layout() == Layout::kNv21,
                 out + plane * rowBytes * stored.chromaHeight());
    }
}

Tools::Status BufferCrc(FrameReader& reader, const Picture420& stored, uint64_t index, CrcArea area,
                        uint32_t& luma, uint32_t& chroma) {
    const bool visible = area == CrcArea::kVisible;
    const uint64_t start = index * stored.bufferBytes();
    luma = 0;
    if (Tools::Status status = RowsCrc(reader, start, stored.stride(),
                                       visible ? stored.height() : stored.planeHeight(),
                                       visible ? stored.lumaRowBytes() : stored.stride(), luma);
        !status.ok()) {
        return status;
    }
    chroma = 0;
    for (uint32_t plane = 0; plane < stored.chromaPlanes(); ++plane) {
        const uint64_t offset =
            start + stored.bufferLumaBytes() + plane * stored.bufferChromaPlaneBytes();
        if (Tools::Status status =
                RowsCrc(reader, offset, stored.chromaStride(),
                        visible ? stored.chromaHeight() : stored.chromaRows(),
                        visible ? stored.chromaRowBytes() : stored.chromaStride(), chroma);
            !status.ok()) {
            return status;
        }
    }
    return Tools::Status::Ok();
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

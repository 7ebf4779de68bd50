/*
 * Passes a channel's packets, pictures, HDR blocks, CRCs and ROI text on to the dump service, and
 * makes no library call when there is no service. Pictures first go through Padded, which lays
 * them out as a codec's aligned buffer, and then through Frame, which fills in the parameters
 * shared by the three ports. The padded copy lives in one buffer that is reused from picture to
 * picture, so a DumpPoints object must not be used by two threads at once.
 */
#include "sim/DumpPoints.h"

#include <algorithm>
#include <cstring>

#include "formats/PlaneCrc.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {

Tools::Picture420 PaddedBuffer(const Tools::Picture420& picture, const BufferPadding& padding) {
    Tools::Picture420 padded;
    // The options bound the alignments far below what could fail here; a
    // picture that cannot be padded is dumped packed.
    if (!Tools::AlignedBuffer(picture, padding.strideAlign, padding.planeHeightAlign, padded)
             .ok()) {
        return picture;
    }
    return padded;
}

// Returns the caller's own memory when no padding is asked for, otherwise buffer_, whose content
// lasts only until the next call. `size` is set either way.
const uint8_t* DumpPoints::Padded(const PictureView& picture, uint64_t& size) {
    const Tools::Picture420& geometry = picture.geometry;
    if (padding_.Packed()) {
        size = geometry.frameBytes();
        return picture.data;
    }
    const Tools::Picture420 padded = PaddedBuffer(geometry, padding_);
    // The fill is needed only when the geometry changes: later pictures overwrite exactly the same
    // bytes, so the padding stays white. The check does not look at padding_, which therefore has
    // to stay the same.
    if (bufferFor_.width() != geometry.width() || bufferFor_.height() != geometry.height() ||
        bufferFor_.layout() != geometry.layout() || buffer_.empty()) {
        // White, at full scale for either depth (P010: 0xffc0, its low six
        // bits zero): far from most pictures' edges.
        buffer_.resize(static_cast<size_t>(padded.bufferBytes()));
        for (size_t i = 0; i < buffer_.size(); ++i) {
            // Samples are little-endian, so the even byte is the low one: 0xc0 then 0xff reads as
            // 0xffc0.
            buffer_[i] = geometry.bytesPerSample() == 2 && i % 2 == 0 ? 0xc0 : 0xff;
        }
        bufferFor_ = geometry;
    }
    const uint8_t* in = picture.data;
    // The input rows are packed, the output rows lie a stride apart. With rows of 100 bytes and a
    // stride of 128, row 2 goes from offset 200 to 256 and leaves 28 white bytes behind it.
    for (uint32_t row = 0; row < geometry.height(); ++row) {
        std::memcpy(buffer_.data() + row * padded.stride(), in + row * geometry.lumaRowBytes(),
                    static_cast<size_t>(geometry.lumaRowBytes()));
    }
    in += geometry.lumaBytes();
    // Chroma starts after the whole padded luma plane, its extra rows included.
    uint8_t* chroma = buffer_.data() + padded.bufferLumaBytes();
    for (uint32_t row = 0; row < geometry.chromaHeight(); ++row) {
        std::memcpy(chroma + row * padded.chromaStride(), in + row * geometry.chromaRowBytes(),
                    static_cast<size_t>(geometry.chromaRowBytes()));
    }
    size = padded.bufferBytes();
    return buffer_.data();
}

void DumpPoints::Frame(const void* buffer, uint64_t size, const char* port, int32_t module,
                       uint32_t width, uint32_t height, uint32_t bitDepth) {
    if (service_ == nullptr) {
        return;
    }
    SaveFrameDataParameter parameter;
    parameter.moduleId = static_cast<MntnDataModuleIdType>(module);
    parameter.size = size;
    parameter.width = width;
    parameter.height = height;
    parameter.channel = channel_;
    parameter.bitDepth = bitDepth;
    service_->SaveFrameData(buffer, port, parameter);
}

void DumpPoints::DecoderInput(const uint8_t* packet, size_t size, const StreamShape& shape) {
    Frame(packet, size, "DECODER_INPUT", modules_.decoderInput, shape.width, shape.height,
          shape.bitDepth);
}

void DumpPoints::HdrMetadata(const uint8_t* block, size_t size) {
    // A block comes out of one packet, far below the library's 32-bit length.
    if (service_ != nullptr && size <= UINT32_MAX) {
        service_->SaveHdrDynData(block, static_cast<uint32_t>(size));
    }
}

// The dumped picture and the one the CRCs are taken of may differ, but `crcOf` is read with the
// geometry of `picture`, so both must share it.
void DumpPoints::DecoderOutput(const PictureView& picture, const PictureView& crcOf) {
    const Tools::Picture420& geometry = picture.geometry;
    uint64_t size = 0;
    // Without a service `size` stays 0, which is harmless because Frame returns before using it.
    const uint8_t* buffer = service_ != nullptr ? Padded(picture, size) : picture.data;
    Frame(buffer, size, "DECODER_OUTPUT", modules_.decoderOutput, geometry.width(),
          geometry.height(), geometry.bitDepth());
    ImageCrc crc;
    // Taken over the packed planes, so the padding options do not change the CRCs.
    crc.lumaCrc = Tools::PlaneCrc32(crcOf.data, geometry.lumaBytes());
    crc.chromaCrc = Tools::PlaneCrc32(crcOf.data + geometry.lumaBytes(), geometry.chromaBytes());
    if (service_ != nullptr) {
        service_->SaveCrcImgData(&crc);
    }
}

void DumpPoints::EncoderInput(const PictureView& picture, const std::string& roi) {
    if (service_ != nullptr && !roi.empty()) {
        service_->SaveVencRoiData(roi);
    }
    const Tools::Picture420& geometry = picture.geometry;
    uint64_t size = 0;
    const uint8_t* buffer = service_ != nullptr ? Padded(picture, size) : picture.data;
    Frame(buffer, size, "ENCODER_INPUT", modules_.encoderInput, geometry.width(), geometry.height(),
          geometry.bitDepth());
}

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

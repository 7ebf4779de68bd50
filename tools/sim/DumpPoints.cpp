#include "DumpPoints.h"

#include "PlaneCrc.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {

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

void DumpPoints::DecoderOutput(const PictureView& picture) {
    const Tools::Picture420& geometry = picture.geometry;
    Frame(picture.data, geometry.frameBytes(), "DECODER_OUTPUT", modules_.decoderOutput,
          geometry.width(), geometry.height(), geometry.bitDepth());
    ImageCrc crc;
    crc.lumaCrc = Tools::PlaneCrc32(picture.data, geometry.lumaBytes());
    crc.chromaCrc = Tools::PlaneCrc32(picture.data + geometry.lumaBytes(), geometry.chromaBytes());
    if (service_ != nullptr) {
        service_->SaveCrcImgData(&crc);
    }
}

void DumpPoints::EncoderInput(const PictureView& picture, const std::string& roi) {
    if (service_ != nullptr && !roi.empty()) {
        service_->SaveVencRoiData(roi);
    }
    const Tools::Picture420& geometry = picture.geometry;
    Frame(picture.data, geometry.frameBytes(), "ENCODER_INPUT", modules_.encoderInput,
          geometry.width(), geometry.height(), geometry.bitDepth());
}

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

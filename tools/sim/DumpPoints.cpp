#include "DumpPoints.h"

#include "PictureSource.h"
#include "PlaneCrc.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {

void DumpPoints::Frame(const void* buffer, size_t size, const char* port, int32_t module,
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
    Frame(picture.data, picture.size, "DECODER_OUTPUT", modules_.decoderOutput, picture.width,
          picture.height, picture.bitDepth);
    size_t luma = LumaBytes(picture.width, picture.height, picture.bitDepth);
    luma = luma < picture.size ? luma : picture.size;
    ImageCrc crc;
    crc.lumaCrc = KalvorTools::PlaneCrc32(picture.data, luma);
    crc.chromaCrc = KalvorTools::PlaneCrc32(picture.data + luma, picture.size - luma);
    if (service_ != nullptr) {
        service_->SaveCrcImgData(&crc);
    }
}

void DumpPoints::EncoderInput(const PictureView& picture, const std::string& roi) {
    if (service_ != nullptr && !roi.empty()) {
        service_->SaveVencRoiData(roi);
    }
    Frame(picture.data, picture.size, "ENCODER_INPUT", modules_.encoderInput, picture.width,
          picture.height, picture.bitDepth);
}

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

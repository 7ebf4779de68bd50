// The dump service: its one instance, frame dumps and side-data dumps.
#include "DataDump.h"

#include <time.h>

#include <cstdint>
#include <string_view>

#include "CommonUtils.h"
#include "CrcText.h"
#include "DumpFileWriter.h"
#include "DumpLog.h"
#include "DumpMessages.h"
#include "HdrText.h"
#include "JoinedPath.h"
#include "securec.h"

namespace Vendor {
namespace Kalvor {
namespace {

constexpr size_t kPathBufferSize = 256;

// Views, not strings: loading the library runs none of its code.
constexpr std::string_view kDecoderInput = "DECODER_INPUT";
constexpr std::string_view kDecoderOutput = "DECODER_OUTPUT";
constexpr std::string_view kEncoderInput = "ENCODER_INPUT";

}  // namespace

DataDump& DataDump::GetInstance() {
    // Never destroyed: codec threads may still dump while the process runs its
    // exit handlers, or after the library's own destructors ran at unload.
    static DataDump* const instance = new DataDump();
    return *instance;
}

DataDump::DataDump() : propertyKey("vendor.video.mntn"), imageIndex(0), crcFrameIndex(0) {}

DataDump::~DataDump() = default;

void DataDump::SaveFrameData(const void* buffer, const std::string& portName,
                             const SaveFrameDataParameter& parameter) {
    CHECK_AND_RETURN(buffer == nullptr || parameter.size == 0);
    // The writer takes a 32-bit length: a larger frame would be written cut
    // to its low 32 bits while counting as dumped.
    CHECK_AND_RETURN(parameter.size > UINT32_MAX);
    CHECK_AND_RETURN(parameter.moduleId >= EN_ID_MNTN_DATA_MODULE_ID_MAX);

    // The table and the counters are decided under the lock; the write is
    // made after it is let go, so a file that is slow or busy costs only the
    // thread that writes it, never the other channels.
    std::unique_lock<std::mutex> lock(stateMutex);
    GetDumpParameter();
    if (moduleTable.empty()) {
        return;
    }
    auto entry = moduleTable.find(parameter.moduleId);
    if (entry == moduleTable.end() || entry->second.dumpFrameCount < 1) {
        return;
    }
    // The port name goes into the file name: a "/" would lead the file out of
    // the dump directory. Checked only for a frame about to be written, so an
    // idle frame does not pay for the scan; a refused frame does not count.
    CHECK_AND_RETURN(portName.find('/') != std::string::npos);
    if (entry->second.saveType == SAVE_AS_WHOLE_VIDEO_FILE) {
        SaveAsWholeVideoFile(parameter, portName, buffer, lock);
    } else {
        SaveAsIndividualImage(parameter, portName, buffer, lock);
    }
}

void DataDump::SaveAsIndividualImage(const SaveFrameDataParameter& parameter,
                                     const std::string& portName, const void* buffer,
                                     std::unique_lock<std::mutex>& lock) {
    char path[kPathBufferSize] = {0};
    int ret;
    DumpFileWriteMode mode;
    if (portName == kDecoderOutput || portName == kEncoderInput) {
        ++imageIndex;
        ret = snprintf_s(path, sizeof(path), sizeof(path) - 1,
                         "%s/mntn_usr_%03d_img_[%ux%u]_%04u_%s.yuv",
                         CommonUtils::DumpDataPath().c_str(), parameter.moduleId, parameter.width,
                         parameter.height, imageIndex, portName.c_str());
        mode = WRITE_MODE_OVERWRITE;
    } else {
        ret = snprintf_s(path, sizeof(path), sizeof(path) - 1, "%s/mntn_usr_%03d_img_%s.bin",
                         CommonUtils::DumpDataPath().c_str(), parameter.moduleId, portName.c_str());
        mode = WRITE_MODE_APPEND;
    }
    CHECK_AND_RETURN(ret < 0);
    // Counted whatever the write comes to, as a failed write counts.
    MntnDataSaveModule& module = moduleTable.find(parameter.moduleId)->second;
    --module.dumpFrameCount;
    if (module.dumpFrameCount < 1) {
        imageIndex = 0;
    }
    if (mode != WRITE_MODE_OVERWRITE) {
        lock.unlock();
        SaveDataToFile(path, buffer, static_cast<uint32_t>(parameter.size), mode);
        return;
    }
    // Images of all channels are written at once. The tools order a capture
    // by the images' modification times (the numbers restart), so each image
    // carries the time of its call, taken here in the order of the numbers,
    // whatever order the writes end in.
    const timespec taken = NextImageTime();
    lock.unlock();
    SaveDataToFile(path, buffer, static_cast<uint32_t>(parameter.size), mode, &taken);
}

timespec DataDump::NextImageTime() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    int64_t ns = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    // Strictly after the last one, even within one tick of the clock or
    // after it was set back.
    if (ns <= lastImageTimeNs) {
        ns = lastImageTimeNs + 1;
    }
    lastImageTimeNs = ns;
    return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

void DataDump::SaveAsWholeVideoFile(const SaveFrameDataParameter& parameter,
                                    const std::string& portName, const void* buffer,
                                    std::unique_lock<std::mutex>& lock) {
    char path[kPathBufferSize] = {0};
    int ret;
    if (portName == kDecoderOutput) {
        ret = snprintf_s(path, sizeof(path), sizeof(path) - 1,
                         "%s/mntn_usr_video_%03d_[%ux%u]_%ubit_%s_chan_%d.yuv",
                         CommonUtils::DumpDataPath().c_str(), parameter.moduleId, parameter.width,
                         parameter.height, parameter.bitDepth, portName.c_str(), parameter.channel);
    } else if (portName == kDecoderInput) {
        ret =
            snprintf_s(path, sizeof(path), sizeof(path) - 1,
                       "%s/mntn_usr_video_%03d_%s_chan_%d.bin", CommonUtils::DumpDataPath().c_str(),
                       parameter.moduleId, portName.c_str(), parameter.channel);
    } else {
        ret = snprintf_s(path, sizeof(path), sizeof(path) - 1,
                         "%s/mntn_usr_video_%03d_[%ux%u]_%s.dump",
                         CommonUtils::DumpDataPath().c_str(), parameter.moduleId, parameter.width,
                         parameter.height, portName.c_str());
    }
    CHECK_AND_RETURN(ret < 0);
    MntnDataSaveModule& module = moduleTable.find(parameter.moduleId)->second;
    --module.dumpFrameCount;
    const bool completed = module.dumpFrameCount < 1;
    lock.unlock();
    SaveDataToFile(path, buffer, static_cast<uint32_t>(parameter.size), WRITE_MODE_APPEND);
    if (completed) {
        DUMP_LOGI(KALVOR_MSG_COMPLETED);
    }
}

void DataDump::SaveHdrDynData(const uint8_t* data, uint32_t size) {
    CHECK_AND_RETURN(data == nullptr && size > 0);
    // Refused before the text is built: beyond the writer's 32-bit length it
    // would be written cut, after gigabytes of formatting.
    CHECK_AND_RETURN(HdrTextTooLong(data, size));
    // Path and text are built on the stack for the blocks codecs pass, so a
    // record costs no allocation beyond the platform's own directory string.
    const JoinedPath path(CommonUtils::DumpDataPath(), "/video_hdr_dyn_data.txt");
    const HdrLine text(data, size);
    SaveDataToFile(path.c_str(), text.data(), text.size(), WRITE_MODE_APPEND);
}

void DataDump::SaveVencRoiData(const std::string& roi) {
    // Beyond the writer's 32-bit length the text would be written cut.
    CHECK_AND_RETURN(roi.size() > UINT32_MAX);
    const JoinedPath path(CommonUtils::DumpDataPath(), "/video_roi_data.txt");
    SaveDataToFile(path.c_str(), roi.data(), static_cast<uint32_t>(roi.size()), WRITE_MODE_APPEND);
}

void DataDump::SaveCrcImgData(const ImageCrc* crc) {
    // The CRC log's own lock, held across the write: the records go into the
    // file in the order of their numbers, and the first one, which starts
    // the file anew, before any other. The frame dumps' lock is not taken.
    std::lock_guard<std::mutex> lock(crcMutex);
    CHECK_AND_RETURN(crc == nullptr);
    const JoinedPath path(CommonUtils::DumpDataPath(), "/video_decode_image.crc");
    // The first record of the process starts the file anew, and so does
    // every record after it until one start has succeeded: records of this
    // run never go after an earlier run's.
    DumpFileWriteMode mode = crcLogStarted ? WRITE_MODE_APPEND : WRITE_MODE_OVERWRITE;
    // The numbering advances whatever the write's outcome: it follows the
    // decoder's frames, not the file.
    char text[kCrcRecordMaxLength];
    const size_t length = WriteCrcRecord(*crc, crcFrameIndex, text);
    const bool written = SaveDataToFile(path.c_str(), text, static_cast<uint32_t>(length), mode);
    crcLogStarted = crcLogStarted || written;
}

}  // namespace Kalvor
}  // namespace Vendor

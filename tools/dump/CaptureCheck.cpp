/*
 * Checks a capture against a CRC log: it reads the log, takes the luma and chroma CRCs of each
 * captured frame, then aligns the two lists. Everything gathered goes straight into `out`, so a
 * failed Status can come with results already filled in.
 */
#include "CaptureCheck.h"

#include "InputFile.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

Tools::Status CheckCapture(Capture& capture, const std::string& logPath, CaptureCheck& out,
                           void (*progress)(void* context, uint64_t frame), void* context) {
    if (Tools::Status status = ReadCrcLog(logPath, out.log, out.ignored); !status.ok()) {
        return status;
    }
    // From here on a failure leaves logRead true, which tells it from a log that could not be
    // read.
    out.logRead = true;
    out.crcs.assign(capture.Frames(), FrameCrc{});
    for (uint64_t i = 0; i < capture.Frames(); ++i) {
        if (progress != nullptr) {
            progress(context, i);
        }
        if (Tools::Status status = capture.Crc(i, out.crcs[i].luma, out.crcs[i].chroma);
            !status.ok()) {
            return status;
        }
    }
    out.alignment = AlignWithLog(out.crcs, out.log);
    if (!out.alignment.found) {
        return Tools::Status::Failure("no captured frame is in " + Tools::Shown(logPath) + " (" +
                                      std::to_string(out.log.size()) +
                                      " frames): no alignment found; the log and the capture "
                                      "come from different runs or streams");
    }
    return Tools::Status::Ok();
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

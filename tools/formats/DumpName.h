// What a dump file's name says: the five frame-dump patterns and the three
// side-data logs. The names are the library's and scripts rely on them;
// this only reads them.
#ifndef KALVOR_TOOLS_FORMATS_DUMP_NAME_H
#define KALVOR_TOOLS_FORMATS_DUMP_NAME_H

#include <cstdint>
#include <string>

#include "formats/Picture420.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {

enum class DumpKind {
    kImage,        // one picture of an image port: mntn_usr_MMM_img_[WxH]_NNNN_PORT.yuv
    kWholeVideo,   // pictures appended: ..._[WxH]_Bbit_PORT_chan_C.yuv and ..._[WxH]_PORT.dump
    kInputStream,  // packets appended: ..._PORT_chan_C.bin and mntn_usr_MMM_img_PORT.bin
    kSideData,     // video_hdr_dyn_data.txt, video_roi_data.txt, video_decode_image.crc
};

const char* KindName(DumpKind kind);

struct DumpName {
    DumpKind kind = DumpKind::kSideData;
    int module = 0;
    std::string port;
    bool hasChannel = false;
    int channel = 0;
    uint32_t width = 0;  // 0 where the name has no picture size
    uint32_t height = 0;
    uint32_t bitDepth = 0;  // 0 where the name does not say
    bool hasImageIndex = false;
    uint32_t imageIndex = 0;
};

// False for a name that is not a dump.
bool ParseDumpName(const std::string& name, DumpName& out);

// The file name of a path, where dump names are read.
std::string BaseName(const std::string& path);

// The layout a picture dump holds: from the bit depth in its name, else,
// for a single image, from its size; NV12 when nothing tells.
Layout GuessLayout(const DumpName& name, uint64_t size);

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_FORMATS_DUMP_NAME_H

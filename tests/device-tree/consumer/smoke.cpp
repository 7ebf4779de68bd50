// Runs the library built from BUILD.gn, as a codec calls it: with the switch
// VENDOR_VIDEO_MNTN=setsave,0,2,1 (module 0, two frames, one growing file),
// three decoded pictures of module 0 go in and the dump file in
// STANDIN_DUMP_DIR must hold the first two, byte for byte.
#include <DataDump.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// include_form.cpp's, through the header's other form.
Vendor::Kalvor::DataDump& SmokeInstance();

int main() {
    if (&SmokeInstance() != &Vendor::Kalvor::DataDump::GetInstance()) {
        std::fprintf(stderr, "kalvordfx_smoke: the two header forms give two instances\n");
        return 1;
    }
    const char* dir = std::getenv("STANDIN_DUMP_DIR");
    if (dir == nullptr) {
        std::fprintf(stderr, "kalvordfx_smoke: STANDIN_DUMP_DIR is not set\n");
        return 2;
    }
    constexpr unsigned kWidth = 16;
    constexpr unsigned kHeight = 16;
    constexpr unsigned kBytes = kWidth * kHeight * 3 / 2;  // NV12
    std::vector<unsigned char> expected;
    for (int frame = 0; frame < 3; ++frame) {
        std::vector<unsigned char> picture(kBytes);
        for (unsigned i = 0; i < kBytes; ++i) {
            picture[i] = static_cast<unsigned char>(frame * 7 + i);
        }
        if (frame < 2) {
            expected.insert(expected.end(), picture.begin(), picture.end());
        }
        Vendor::Kalvor::SaveFrameDataParameter p{};
        p.moduleId = static_cast<Vendor::Kalvor::MntnDataModuleIdType>(0);
        p.size = kBytes;
        p.width = kWidth;
        p.height = kHeight;
        p.channel = 0;
        p.bitDepth = 8;
        Vendor::Kalvor::DataDump::GetInstance().SaveFrameData(picture.data(), "DECODER_OUTPUT", p);
    }
    const std::string path =
        std::string(dir) + "/mntn_usr_video_000_[16x16]_8bit_DECODER_OUTPUT_chan_0.yuv";
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "kalvordfx_smoke: no dump at %s\n", path.c_str());
        return 1;
    }
    std::vector<unsigned char> dumped;
    unsigned char block[4096];
    size_t read;
    while ((read = std::fread(block, 1, sizeof(block), file)) > 0) {
        dumped.insert(dumped.end(), block, block + read);
    }
    std::fclose(file);
    if (dumped != expected) {
        std::fprintf(stderr, "kalvordfx_smoke: %s holds %zu bytes, not the first two pictures\n",
                     path.c_str(), dumped.size());
        return 1;
    }
    std::printf("kalvordfx_smoke: two pictures dumped, byte for byte\n");
    return 0;
}

// snprintf_s and sprintf_s with arbitrary sizes and counts, over the formats
// the library uses and over arbitrary text with its '%' signs escaped, plus
// "%n" placed at random, which must always be refused.
#include <cstring>
#include <string>

#include "FuzzInput.h"
#include "securec.h"

namespace {

#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

const char* Runtime(const char* format) {
    return format;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const size_t destMax = input.Take<uint16_t>() % 400;
    size_t count = input.Take<uint16_t>() % 400;
    const uint8_t mode = input.Take<uint8_t>();
    if (mode == 255) {
        count = input.Take<uint64_t>();  // absurd counts too
    }
    const std::string dir = input.TakeString(255);
    const std::string port = input.TakeString(255);
    const int32_t module = input.Take<int32_t>();
    const uint32_t width = input.Take<uint32_t>();
    const uint32_t height = input.Take<uint32_t>();
    const uint32_t index = input.Take<uint32_t>();
    std::string text = input.TakeRest();

    // One byte more than destMax says: an overrun shows under ASan.
    std::string buffer(destMax == 0 ? 1 : destMax, 'z');
    char* dest = destMax == 0 ? nullptr : &buffer[0];
    int ret = 0;
    switch (mode % 5) {
        case 0:
            ret = snprintf_s(dest, destMax, count, "%s/mntn_usr_%03d_img_[%ux%u]_%04u_%s.yuv",
                             dir.c_str(), module, width, height, index, port.c_str());
            break;
        case 1:
            ret = snprintf_s(dest, destMax, count,
                             "%s/mntn_usr_video_%03d_[%ux%u]_%ubit_%s_chan_%d.yuv", dir.c_str(),
                             module, width, height, index, port.c_str(), module);
            break;
        case 2:
            ret = sprintf_s(dest, destMax, "%08x\n", index);
            break;
        case 3: {
            std::string escaped;
            for (char c : text) {
                if (c == '\0') {
                    break;
                }
                escaped += c;
                if (c == '%') {
                    escaped += '%';
                }
            }
            ret = snprintf_s(dest, destMax, count, Runtime(escaped.c_str()));
            break;
        }
        default: {
            std::string withN = text.substr(0, text.find('\0'));
            for (char& c : withN) {
                c = c == '%' ? '_' : c;
            }
            withN.insert(withN.size() / 2, "%n");
            int target = 0;
            ret = snprintf_s(dest, destMax, count, Runtime(withN.c_str()), &target);
            if (ret != -1 || target != 0) {
                __builtin_trap();  // "%n" must be refused before anything is written
            }
            break;
        }
    }
    if (dest != nullptr && ret >= 0 &&
        (static_cast<size_t>(ret) >= destMax || std::strlen(dest) != static_cast<size_t>(ret))) {
        __builtin_trap();  // a success must fit and say its length
    }
    return 0;
}

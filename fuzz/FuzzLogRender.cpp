// Arbitrary formats through the host HiLog renderer, with arguments of the
// kinds the library passes: strings and 32-bit integers. Every conversion
// and every '*' takes an argument, so inputs are held to as many of those as
// the call supplies; each supplied argument is a valid string pointer and a
// double, so any conversion type reads something that exists.
#include <cstdarg>
#include <cstring>
#include <string>

#include "FuzzInput.h"
#include "LogRender.h"

namespace {

constexpr int kArguments = 8;

size_t ArgumentsTaken(const std::string& format) {
    size_t count = 0;
    for (char c : format) {
        count += (c == '%' || c == '*') ? 1 : 0;
    }
    return count;
}

void Render(const char* format, int reveal, ...) {
    char out[HiLogHost::kMaxMessageLength + 1];
    va_list args;
    va_start(args, reveal);
    HiLogHost::RenderMessage(out, sizeof(out), format, args, reveal != 0, nullptr);
    va_end(args);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    int reveal = input.Take<uint8_t>() % 2;
    std::string text = input.TakeString(255);
    std::string format = input.TakeRest();
    if (ArgumentsTaken(format) > kArguments || std::memchr(format.data(), '\0', format.size())) {
        return -1;  // not a call the library could make
    }
    const char* s = text.c_str();
    const double d = 1.5;
    Render(format.c_str(), reveal, s, d, s, d, s, d, s, d, s, d, s, d, s, d, s, d);
    return 0;
}

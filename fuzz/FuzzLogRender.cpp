// Arbitrary formats through the host HiLog renderer. The renderer reads each
// argument as the type its conversion names, so each call passes exactly
// those types (found with the renderer's own parser), in the order the
// format takes them: a "%La" gets a long double, a "%s" a valid string.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzInput.h"
#include "LogRender.h"

namespace {

using Vendor::Kalvor::LogText::ArgumentType;

// Formats that take more arguments are not calls the library could make.
constexpr size_t kMaxArguments = 4;

struct Call {
    const char* format;
    bool reveal;
    const char* text;
    const ArgumentType* types;
    size_t count;
};

void Render(const Call* call, ...) {
    char out[Vendor::Kalvor::LogText::kMaxMessageLength + 1];
    va_list args;
    va_start(args, call);
    Vendor::Kalvor::LogText::RenderMessage(out, sizeof(out), call->format, args, call->reveal,
                                           nullptr);
    va_end(args);
}

// Appends the argument for types[sizeof...(Args)] and recurses; the depth is
// bounded at compile time by kMaxArguments.
template <typename... Args>
void Dispatch(const Call& call, Args... args) {
    constexpr size_t index = sizeof...(Args);
    if constexpr (index >= kMaxArguments) {
        Render(&call, args...);
    } else {
        if (index == call.count) {
            Render(&call, args...);
            return;
        }
        switch (call.types[index]) {
            case ArgumentType::kInt:
                return Dispatch(call, args..., -7);
            case ArgumentType::kLong:
                return Dispatch(call, args..., -70000L);
            case ArgumentType::kLongLong:
                return Dispatch(call, args..., -7000000000LL);
            case ArgumentType::kIntMax:
                return Dispatch(call, args..., intmax_t{-7});
            case ArgumentType::kSize:
                return Dispatch(call, args..., size_t{7});
            case ArgumentType::kPtrDiff:
                return Dispatch(call, args..., ptrdiff_t{-7});
            case ArgumentType::kDouble:
                return Dispatch(call, args..., 1.5);
            case ArgumentType::kLongDouble:
                return Dispatch(call, args..., 2.5L);
            case ArgumentType::kString:
                return Dispatch(call, args..., call.text);
            case ArgumentType::kPointer:
                return Dispatch(call, args..., static_cast<const void*>(call.text));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    bool reveal = input.Take<uint8_t>() % 2 != 0;
    std::string text = input.TakeString(255);
    std::string format = input.TakeRest();
    if (std::memchr(format.data(), '\0', format.size()) != nullptr) {
        return -1;
    }
    ArgumentType types[kMaxArguments];
    size_t count =
        Vendor::Kalvor::LogText::FormatArgumentTypes(format.c_str(), types, kMaxArguments);
    if (count > kMaxArguments) {
        return -1;
    }
    Dispatch(Call{format.c_str(), reveal, text.c_str(), types, count});
    return 0;
}

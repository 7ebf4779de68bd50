// Renders a HiLog format with its arguments the way the platform does,
// privacy markers included. Shared by the host libhilog and the tests'
// recording platform, so both show a message exactly alike.
#ifndef KALVOR_PLATFORM_SHARED_LOG_RENDER_H
#define KALVOR_PLATFORM_SHARED_LOG_RENDER_H

#include <cstdarg>
#include <cstddef>

namespace Vendor {
namespace Kalvor {
namespace LogText {

// Receives each conversion's argument as rendered text, before privacy is
// applied, in the order of the format. A plain function and its context: the
// renderer runs where nothing may fail, descriptors exhausted included.
struct ArgumentSink {
    void (*onArgument)(void* context, const char* text, size_t length);
    void* context;
};

struct RenderResult {
    size_t length = 0;       // bytes in the output, terminator not counted
    bool truncated = false;  // the message did not fit and was cut
};

// Longest message a line carries, in bytes; longer ones are cut.
constexpr size_t kMaxMessageLength = 4095;

// Renders `format` into `out` (capacity `capacity` >= 1, always terminated).
// Conversions follow printf; "%{public}" shows its argument, "%{private}" and
// an unmarked conversion show "<private>" unless `revealPrivate`. "%n" writes
// nothing and consumes its pointer. A conversion that printf does not know is
// copied as text and consumes no argument. A shown argument is escaped as
// Printable escapes text (control bytes, C1 controls and bytes of invalid
// UTF-8: "\n", "\x1b", "\xc2\x9b"), so no argument can start a line of its
// own or drive a terminal; the sink receives the argument as it was.
RenderResult RenderMessage(char* out, size_t capacity, const char* format, va_list args,
                           bool revealPrivate, ArgumentSink* sink);

// The C type of each argument that RenderMessage reads for a format, in
// order ('*' widths and precisions included), so that a caller building
// calls from arbitrary formats (the fuzz target) passes each as its type.
enum class ArgumentType {
    kInt,
    kLong,
    kLongLong,
    kIntMax,
    kSize,
    kPtrDiff,
    kDouble,
    kLongDouble,
    kString,
    kPointer
};

// Fills `types` with up to `capacity` entries; returns how many arguments
// the format takes, which may exceed `capacity`.
size_t FormatArgumentTypes(const char* format, ArgumentType* types, size_t capacity);

}  // namespace LogText
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_PLATFORM_SHARED_LOG_RENDER_H

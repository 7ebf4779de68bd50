#include "LogRender.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Printable.h"

namespace Vendor {
namespace Kalvor {
namespace LogText {
namespace {

constexpr char kPrivateText[] = "<private>";

// va_list cannot be passed by reference portably; a struct holding one can.
struct Arguments {
    va_list list;
};

class Output {
public:
    Output(char* out, size_t capacity) : out_(out), capacity_(capacity) { out_[0] = '\0'; }

    void Append(const char* text, size_t length) {
        if (full_) {
            return;
        }
        size_t room = capacity_ - 1 - length_;
        if (length > room) {
            length = room;
            full_ = true;
            truncated_ = true;
        }
        std::memcpy(out_ + length_, text, length);
        length_ += length;
        out_[length_] = '\0';
    }

    // An argument's text, shown as Printable shows it: a control byte must
    // not start a line of its own, nor a C1 control or a stray byte drive
    // the terminal that shows the log. A character, or the escapes of one,
    // that does not fit ends the message before it, so the cut leaves
    // neither half an escape nor the bare first bytes of a character.
    void AppendArgument(const char* text, size_t length) {
        for (size_t i = 0; i < length && !full_;) {
            const TextPiece piece = NextPiece(text, length, i);
            if (!piece.escaped) {
                AppendWhole(text + i, piece.length);
            } else {
                char escaped[4 * 5];  // a character has at most 4 bytes
                size_t n = 0;
                for (size_t k = 0; k < piece.length; ++k) {
                    n += EscapeByte(static_cast<unsigned char>(text[i + k]), escaped + n);
                }
                AppendWhole(escaped, n);
            }
            i += piece.length;
        }
    }

    void MarkTruncated() { truncated_ = true; }

    RenderResult Result() const { return RenderResult{length_, truncated_}; }

private:
    void AppendWhole(const char* text, size_t length) {
        if (length > capacity_ - 1 - length_) {
            full_ = true;
            truncated_ = true;
            return;
        }
        Append(text, length);
    }

    char* out_;
    size_t capacity_;
    size_t length_ = 0;
    bool truncated_ = false;
    bool full_ = false;  // cut: nothing more is appended
};

enum class Length { kNone, kChar, kShort, kLong, kLongLong, kIntMax, kSize, kPtrDiff, kLongDouble };

// One parsed conversion: the printf directive without its privacy marker.
struct Conversion {
    // Zero-filled, and AddDirectiveChar stops at 31 characters, so the directive is terminated at
    // every moment without a '\0' being written.
    char directive[32] = {};
    size_t directiveLength = 0;
    bool isPublic = false;
    bool starWidth = false;
    bool starPrecision = false;
    Length length = Length::kNone;
    char type = '\0';
};

bool AddDirectiveChar(Conversion& conv, char c) {
    if (conv.directiveLength + 1 >= sizeof(conv.directive)) {
        return false;
    }
    conv.directive[conv.directiveLength++] = c;
    return true;
}

// Widths and precisions beyond what a line can show change nothing that
// shows; held to the limit, they cannot make printf produce gigabytes.
int ClampToLine(long long value) {
    // The limit is 4096, one more than a message holds, so a clamped field still counts as too
    // long. The sign is kept, as a negative '*' width means left-justified: -100000 becomes -4096.
    constexpr long long kLimit = static_cast<long long>(kMaxMessageLength) + 1;
    return static_cast<int>(value > kLimit ? kLimit : (value < -kLimit ? -kLimit : value));
}

// Copies the digits at `p` into the directive, held to the line's length.
const char* AddNumber(const char* p, Conversion& conv) {
    long long value = 0;
    bool any = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        any = true;
        // Stops growing once past 4095, so a long run of digits cannot overflow: "99999" reaches
        // 9999 and stays there, and the clamp then makes it 4096. The remaining digits are still
        // consumed.
        value = value > static_cast<long long>(kMaxMessageLength) ? value : value * 10 + (*p - '0');
    }
    if (any) {
        char digits[16];
        int n = std::snprintf(digits, sizeof(digits), "%d", ClampToLine(value));
        for (int i = 0; i < n; ++i) {
            AddDirectiveChar(conv, digits[i]);
        }
    }
    return p;
}

// Parses the conversion that starts after a '%' at `p`. Returns the first
// character after it, or nullptr when it is no valid printf conversion.
const char* ParseConversion(const char* p, Conversion& conv) {
    AddDirectiveChar(conv, '%');
    if (*p == '{') {
        const char* close = std::strchr(p, '}');
        if (close == nullptr) {
            return nullptr;
        }
        // Only the exact word shows the argument; "{private}", "{}" or a misspelt marker leaves it
        // hidden. In "{public}" the closing brace is at index 7, and 7 - 1 is 6.
        conv.isPublic = (close - p - 1 == 6) && std::strncmp(p + 1, "public", 6) == 0;
        p = close + 1;
    }
    // strchr also finds the terminator of the string it searches, so without the '\0' test the
    // loop would run past the end of the format.
    while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) {
        if (!AddDirectiveChar(conv, *p++)) {
            return nullptr;
        }
    }
    if (*p == '*') {
        conv.starWidth = true;
        AddDirectiveChar(conv, *p++);
    } else {
        p = AddNumber(p, conv);
    }
    if (*p == '.') {
        AddDirectiveChar(conv, *p++);
        if (*p == '*') {
            conv.starPrecision = true;
            AddDirectiveChar(conv, *p++);
        } else {
            p = AddNumber(p, conv);
        }
    }
    struct LengthName {
        const char* text;
        Length length;
    };
    // Longer names come first: were "l" tried before "ll", "%lld" would leave an 'l' where the
    // type is expected and be rejected.
    static const LengthName kLengths[] = {{"hh", Length::kChar},   {"ll", Length::kLongLong},
                                          {"h", Length::kShort},   {"l", Length::kLong},
                                          {"j", Length::kIntMax},  {"z", Length::kSize},
                                          {"t", Length::kPtrDiff}, {"L", Length::kLongDouble}};
    for (const LengthName& name : kLengths) {
        size_t n = std::strlen(name.text);
        if (std::strncmp(p, name.text, n) == 0) {
            conv.length = name.length;
            for (size_t i = 0; i < n; ++i) {
                AddDirectiveChar(conv, *p++);
            }
            break;
        }
    }
    if (*p == '\0' || std::strchr("diouxXcspneEfFgGaA", *p) == nullptr) {
        return nullptr;
    }
    conv.type = *p;
    // This check also covers the unchecked calls above: a full buffer stays full, so if an earlier
    // character was dropped, adding the type fails too and the conversion is refused.
    if (!AddDirectiveChar(conv, *p++)) {
        return nullptr;
    }
    return p;
}

// The type of the argument `conv` reads: the one place that decides it, for
// FormatArgument and for FormatArgumentTypes.
ArgumentType TypeOf(const Conversion& conv) {
    switch (conv.type) {
        case 'd':
        case 'i':
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            switch (conv.length) {
                case Length::kLong:
                    return ArgumentType::kLong;
                case Length::kLongLong:
                    return ArgumentType::kLongLong;
                case Length::kIntMax:
                    return ArgumentType::kIntMax;
                case Length::kSize:
                    return ArgumentType::kSize;
                case Length::kPtrDiff:
                    return ArgumentType::kPtrDiff;
                default:
                    return ArgumentType::kInt;
            }
        case 'c':
            return ArgumentType::kInt;
        case 's':
            return ArgumentType::kString;
        case 'p':
        case 'n':
            return ArgumentType::kPointer;
        default:
            return conv.length == Length::kLongDouble ? ArgumentType::kLongDouble
                                                      : ArgumentType::kDouble;
    }
}

// Formats one argument of `conv` into `text` (always terminated); returns the
// length of the whole rendering, which may exceed what `text` kept.
int FormatArgument(const Conversion& conv, Arguments& args, char* text, size_t capacity) {
    // The '*' arguments come before the value they shape, width first, so these reads must stay in
    // this order and ahead of the switch.
    int width = conv.starWidth ? ClampToLine(va_arg(args.list, int)) : 0;
    int precision = conv.starPrecision ? va_arg(args.list, int) : 0;
    precision = precision < 0 ? precision : ClampToLine(precision);  // negative: none given
    int n = 0;
    // The directive is built at run time from a validated conversion, whose
    // argument type the switch below matches.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#define KALVOR_FORMAT(value)                                                            \
    do {                                                                                \
        if (conv.starWidth && conv.starPrecision) {                                     \
            n = std::snprintf(text, capacity, conv.directive, width, precision, value); \
        } else if (conv.starWidth) {                                                    \
            n = std::snprintf(text, capacity, conv.directive, width, value);            \
        } else if (conv.starPrecision) {                                                \
            n = std::snprintf(text, capacity, conv.directive, precision, value);        \
        } else {                                                                        \
            n = std::snprintf(text, capacity, conv.directive, value);                   \
        }                                                                               \
    } while (0)
    // The macro names its value in four branches but runs just one, so each va_arg passed to it
    // reads a single argument.
    switch (TypeOf(conv)) {
        case ArgumentType::kInt:  // char, short and plain int all arrive promoted to int
            KALVOR_FORMAT(va_arg(args.list, int));
            break;
        case ArgumentType::kLong:
            KALVOR_FORMAT(va_arg(args.list, long));
            break;
        case ArgumentType::kLongLong:
            KALVOR_FORMAT(va_arg(args.list, long long));
            break;
        case ArgumentType::kIntMax:
            KALVOR_FORMAT(va_arg(args.list, intmax_t));
            break;
        case ArgumentType::kSize:
            KALVOR_FORMAT(va_arg(args.list, size_t));
            break;
        case ArgumentType::kPtrDiff:
            KALVOR_FORMAT(va_arg(args.list, ptrdiff_t));
            break;
        case ArgumentType::kDouble:
            KALVOR_FORMAT(va_arg(args.list, double));
            break;
        case ArgumentType::kLongDouble:
            KALVOR_FORMAT(va_arg(args.list, long double));
            break;
        case ArgumentType::kString: {
            const char* s = va_arg(args.list, const char*);
            // A null pointer for "%s" is undefined in printf. The replacement still obeys the
            // precision, so "%.3s" shows "(nu".
            KALVOR_FORMAT(s != nullptr ? s : "(null)");
            break;
        }
        case ArgumentType::kPointer:
            // 'n' still takes its pointer, to keep later arguments in step, but n stays 0 and
            // `text` is not touched, so the caller must go by the returned length.
            if (conv.type == 'n') {
                (void)va_arg(args.list, void*);  // never written through
            } else {
                KALVOR_FORMAT(va_arg(args.list, void*));
            }
            break;
    }
#undef KALVOR_FORMAT
#pragma GCC diagnostic pop
    if (n < 0) {
        text[0] = '\0';
        return 0;
    }
    return n;
}

}  // namespace

size_t FormatArgumentTypes(const char* format, ArgumentType* types, size_t capacity) {
    size_t count = 0;
    auto add = [&](ArgumentType type) {
        if (count < capacity) {
            types[count] = type;
        }
        ++count;
    };
    // The same walk as RenderMessage's, without the output.
    for (const char* p = format; (p = std::strchr(p, '%')) != nullptr;) {
        if (p[1] == '%') {
            p += 2;
            continue;
        }
        Conversion conv;
        const char* next = ParseConversion(p + 1, conv);
        if (next == nullptr) {
            ++p;
            continue;
        }
        // "%*.*f" adds kInt, kInt and kDouble, the order in which FormatArgument reads them.
        if (conv.starWidth) {
            add(ArgumentType::kInt);
        }
        if (conv.starPrecision) {
            add(ArgumentType::kInt);
        }
        add(TypeOf(conv));
        p = next;
    }
    return count;
}

RenderResult RenderMessage(char* out, size_t capacity, const char* format, va_list list,
                           bool revealPrivate, ArgumentSink* sink) {
    Output output(out, capacity);
    Arguments args;
    // Reads go through a copy, so the caller's own list is not advanced. No path returns early, so
    // the va_end at the bottom is reached.
    va_copy(args.list, list);
    char text[kMaxMessageLength + 1];
    const char* p = format;
    while (*p != '\0') {
        const char* percent = std::strchr(p, '%');
        if (percent == nullptr) {
            output.Append(p, std::strlen(p));
            break;
        }
        output.Append(p, static_cast<size_t>(percent - p));
        if (percent[1] == '%') {
            output.Append("%", 1);
            p = percent + 2;
            continue;
        }
        Conversion conv;
        const char* next = ParseConversion(percent + 1, conv);
        // A refused conversion prints as typed: "100%!" comes out unchanged. A space is a flag,
        // though, so "50% done" holds the valid conversion "% d" and takes an int.
        if (next == nullptr) {
            output.Append("%", 1);
            p = percent + 1;
            continue;
        }
        // Runs for hidden arguments as well: skipping one would leave the list out of step for
        // those after it, and the sink receives hidden values too.
        size_t length = static_cast<size_t>(FormatArgument(conv, args, text, sizeof(text)));
        // For a 5000-byte string the call returns 5000 while `text` holds 4095 bytes, so the
        // length is cut to what is really there before the text is read.
        if (length >= sizeof(text)) {
            length = sizeof(text) - 1;
            output.MarkTruncated();
        }
        if (sink != nullptr && conv.type != 'n') {
            sink->onArgument(sink->context, text, length);
        }
        if (conv.isPublic || revealPrivate) {
            output.AppendArgument(text, length);
        } else if (conv.type != 'n') {
            output.Append(kPrivateText, sizeof(kPrivateText) - 1);
        }
        p = next;
    }
    va_end(args.list);
    return output.Result();
}

}  // namespace LogText
}  // namespace Kalvor
}  // namespace Vendor

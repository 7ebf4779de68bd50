// get, set, unset, ls and wait: one parameter at a time.
#include "param/ParamCommands.h"

#include <time.h>

#include <cstdio>

#include "StoreSetter.h"
#include "cli/Numbers.h"
#include "cli/TerminalText.h"
#include "param/SwitchAdvice.h"

namespace Vendor {
namespace Kalvor {
namespace ParamTool {
namespace {

using Host::StoreReader;
using Host::StoreStatus;
using Tools::Arguments;
using Tools::Status;
using Tools::TerminalEscaped;
using Tools::TerminalText;

// The same figure stands as text in RunWait's timeout message and in the help of wait; the three
// change together.
constexpr double kDefaultWaitSeconds = 30;

// False means not set, and value is then left untouched, so an empty value and a missing one stay
// distinct. The value is taken by its length, not up to a terminator.
bool Lookup(const StoreReader& reader, const std::string& name, std::string& value) {
    char buffer[Host::kMaxParameterValueLength];
    size_t length = 0;
    if (!reader.Read(name.data(), name.size(), buffer, &length)) {
        return false;
    }
    value.assign(buffer, length);
    return true;
}

// A name shorter than the prefix does not match, and an empty prefix matches every name, which is
// how get without operands lists the whole store.
void PrintMatching(const StoreReader& reader, const std::string& prefix) {
    reader.ForEach([&](const std::string& name, const std::string& value) {
        if (name.compare(0, prefix.size(), prefix) == 0) {
            std::printf("%s = %s\n", TerminalText(name).c_str(), TerminalEscaped(value).c_str());
        }
    });
}

// Seconds on the monotonic clock: a change of the wall clock during a wait moves no deadline. Only
// differences between two calls mean anything.
double Now() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

// The store is opened before the name is checked, so an unusable store is reported first. Without
// a name an empty store prints nothing and succeeds.
Status RunGet(const Arguments& args) {
    StoreReader reader;
    Status status = OpenStore(reader);
    if (!status.ok() || args.operands().empty()) {
        if (status.ok()) {
            PrintMatching(reader, "");
        }
        return status;
    }
    const std::string& name = args.operands()[0];
    status = CheckName(name);
    std::string value;
    if (status.ok() && !Lookup(reader, name, value)) {
        return Status::Failure(name + ": not set");
    }
    if (status.ok()) {
        std::printf("%s\n", TerminalEscaped(value).c_str());
    }
    return status;
}

Status RunSet(const Arguments& args) {
    const std::string& name = args.operands()[0];
    const std::string& value = args.operands()[1];
    Status status = CheckName(name);
    if (!status.ok()) {
        return status;
    }
    // Checked before the store is touched, so that the message can give the parameter and the byte
    // count, which FromStore's would not.
    if (value.size() > Host::kMaxSettableValueLength) {
        return Status::Usage(name + ": " + Host::DescribeStatus(StoreStatus::kValueTooLong) + " (" +
                             std::to_string(value.size()) + " bytes)");
    }
    // The switch's current text, read before it changes: setting the same
    // text again re-arms nothing.
    std::string current;
    // Tells an unset switch from one holding the empty text. A store that fails to open here costs
    // only the comparison; the write below reports its own outcome.
    bool hadValue = false;
    if (name == kSwitchName) {
        StoreReader reader;
        hadValue = OpenStore(reader).ok() && Lookup(reader, name, current);
    }
    Host::Status set = Host::SetParameter(Host::ParameterDir(), name, value);
    if (set == StoreStatus::kFull) {
        return Status::Failure(name + ": " + set.message());
    }
    if (set.ok()) {
        std::printf("%s = %s\n", name.c_str(), TerminalEscaped(value).c_str());
        // The advice follows the line it is about.
        std::fflush(stdout);
        // Advice comes only after a successful write and never alters the result: a text that arms
        // nothing still exits 0.
        PrintAdvice(stderr, "kalvor-param", name,
                    SetAdvice(name, value, hadValue ? &current : nullptr));
    }
    return FromStore(set);
}

// Works on the text alone and opens no store. A text that switches dumping off, such as
// setsave,off, also ends as a failure, since it arms nothing.
Status RunExplain(const Arguments& args) {
    const std::string& text = args.operands()[0];
    std::printf("%s\n", TerminalEscaped(text).c_str());
    const Explanation explanation = ExplainSwitch(text);
    for (const std::string& line : explanation.lines) {
        std::printf("  %s\n", line.c_str());
    }
    std::fflush(stdout);  // the explanation before the verdict on standard error
    return explanation.armsSomething ? Status::Ok() : Status::Failure("the text arms nothing");
}

Status RunUnset(const Arguments& args) {
    const std::string& name = args.operands()[0];
    Status status = CheckName(name);
    if (!status.ok()) {
        return status;
    }
    Host::Status unset = Host::UnsetParameter(Host::ParameterDir(), name);
    if (unset == StoreStatus::kNotSet) {
        return Status::Failure(name + ": not set");
    }
    if (unset.ok()) {
        std::printf("%s unset\n", name.c_str());
    }
    return FromStore(unset);
}

// No match is not an error: nothing is printed and the status is that of opening the store.
Status RunLs(const Arguments& args) {
    StoreReader reader;
    Status status = OpenStore(reader);
    if (status.ok()) {
        PrintMatching(reader, args.operands().empty() ? "" : args.operands()[0]);
    }
    return status;
}

Status RunWait(const Arguments& args) {
    const std::vector<std::string>& operands = args.operands();
    const std::string& name = operands[0];
    Status status = CheckName(name);
    if (!status.ok()) {
        return status;
    }
    const bool anyValue = operands.size() < 2;
    double timeout = kDefaultWaitSeconds;
    // The parsed range includes 0, so the second test is what refuses it; written as a negation,
    // it refuses NaN as well.
    if (operands.size() == 3 &&
        (!Tools::ParseReal("TIMEOUT_S", operands[2], 0, 1e9, timeout).ok() || !(timeout > 0))) {
        return Status::Usage("'" + TerminalText(operands[2]) +
                             "': the timeout is a number of seconds above 0");
    }
    const double deadline = Now() + timeout;
    const struct timespec pause = {0, 10 * 1000 * 1000};
    while (true) {
        // Opened anew each time, so that a store created or replaced meanwhile counts.
        StoreReader reader;
        status = OpenStore(reader);
        std::string value;
        if (!status.ok()) {
            return status;
        }
        // Looked up before the deadline is tested, so even a tiny timeout gets one look, and a
        // value that arrives during the last pause still counts.
        if (Lookup(reader, name, value) && (anyValue || value == operands[1])) {
            std::printf("%s = %s\n", name.c_str(), TerminalEscaped(value).c_str());
            return Status::Ok();
        }
        if (Now() >= deadline) {
            const std::string seconds = operands.size() == 3 ? operands[2] : "30";
            return Status::Failure("timed out after " + seconds + " s waiting for " + name);
        }
        // A signal may cut the pause short; that only brings the next look forward, as the
        // deadline is measured by the clock and not by counting pauses.
        nanosleep(&pause, nullptr);
    }
}

Status FromStore(const Host::Status& status) {
    if (status.ok()) {
        return Status::Ok();
    }
    const bool usage = status == StoreStatus::kInvalidName || status == StoreStatus::kValueTooLong;
    return usage ? Status::Usage(status.message()) : Status::Failure(status.message());
}

// With a missing store the reader is handed back without one behind it and the status is still Ok:
// get then says 'not set', ls prints nothing, and wait keeps polling until a store appears.
Status OpenStore(StoreReader& reader) {
    const std::string dir = Host::ParameterDir();
    if (dir.empty()) {
        return Status::Failure(Host::NoParameterDirText());
    }
    Host::Status status = reader.Open(Host::StorePath(dir));
    return status == StoreStatus::kMissing ? Status::Ok() : FromStore(status);
}

// A refused name may hold any bytes, so it is shown through TerminalText; the commands print a
// name raw only once it has passed here.
Status CheckName(const std::string& name) {
    if (!Host::IsValidParameterName(name)) {
        return Status::Usage("'" + TerminalText(name) +
                             "': " + Host::DescribeStatus(StoreStatus::kInvalidName));
    }
    return Status::Ok();
}

}  // namespace ParamTool
}  // namespace Kalvor
}  // namespace Vendor

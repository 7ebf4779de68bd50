// kalvor-param: reads and sets the host's system parameters, in the manner of
// the platform's own param command.
//
//   kalvor-param get [NAME]          a value, or every parameter
//   kalvor-param set NAME VALUE      sets a value, seen by every process at its next read
//   kalvor-param ls [PREFIX]         the parameters whose names begin with PREFIX
//   kalvor-param wait NAME [VALUE] [TIMEOUT_S]
//
// Exit status: 0 success, 1 failure (unset, timeout, unusable store), 2 bad usage.
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ParamStore.h"
#include "Printable.h"

namespace {

using Vendor::Kalvor::HostPlatform::DescribeStatus;
using Vendor::Kalvor::HostPlatform::IsValidParameterName;
using Vendor::Kalvor::HostPlatform::kMaxParameterValueLength;
using Vendor::Kalvor::HostPlatform::ParameterDir;
using Vendor::Kalvor::HostPlatform::Printable;
using Vendor::Kalvor::HostPlatform::SetParameter;
using Vendor::Kalvor::HostPlatform::StorePath;
using Vendor::Kalvor::HostPlatform::StoreReader;
using Vendor::Kalvor::HostPlatform::StoreStatus;

constexpr int kOk = 0;
constexpr int kFailure = 1;
constexpr int kUsage = 2;
constexpr double kDefaultWaitSeconds = 30;

struct Command {
    const char* name;
    const char* synopsis;
    const char* help;
    size_t minArgs;
    size_t maxArgs;
    int (*run)(const std::vector<std::string>& args);
};

int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "kalvor-param: %s\n", message.c_str());
    return status;
}

// Opens the store for reading; a missing store is an empty one.
int OpenStore(StoreReader& reader) {
    std::string dir = ParameterDir();
    if (dir.empty()) {
        return Fail(kFailure, "no parameter directory: set KALVOR_PARAM_DIR or HOME");
    }
    std::string detail;
    StoreStatus status = reader.Open(StorePath(dir), &detail);
    if (status == StoreStatus::kOk || status == StoreStatus::kMissing) {
        return kOk;
    }
    return Fail(kFailure, detail.empty() ? DescribeStatus(status) : detail);
}

bool Lookup(const StoreReader& reader, const std::string& name, std::string& value) {
    char buffer[kMaxParameterValueLength];
    size_t length = 0;
    if (!reader.Read(name.data(), name.size(), buffer, &length)) {
        return false;
    }
    value.assign(buffer, length);
    return true;
}

int CheckName(const std::string& name) {
    if (!IsValidParameterName(name)) {
        return Fail(kUsage,
                    "'" + Printable(name) + "': " + DescribeStatus(StoreStatus::kInvalidName));
    }
    return kOk;
}

void PrintMatching(const StoreReader& reader, const std::string& prefix) {
    reader.ForEach([&](const std::string& name, const std::string& value) {
        if (name.compare(0, prefix.size(), prefix) == 0) {
            std::printf("%s = %s\n", Printable(name).c_str(), Printable(value).c_str());
        }
    });
}

int RunGet(const std::vector<std::string>& args) {
    StoreReader reader;
    if (int status = OpenStore(reader); status != kOk) {
        return status;
    }
    if (args.empty()) {
        PrintMatching(reader, "");
        return kOk;
    }
    if (int status = CheckName(args[0]); status != kOk) {
        return status;
    }
    std::string value;
    if (!Lookup(reader, args[0], value)) {
        return Fail(kFailure, args[0] + ": not set");
    }
    std::printf("%s\n", Printable(value).c_str());
    return kOk;
}

int RunSet(const std::vector<std::string>& args) {
    if (int status = CheckName(args[0]); status != kOk) {
        return status;
    }
    if (args[1].size() > kMaxParameterValueLength) {
        return Fail(kUsage, args[0] + ": " + DescribeStatus(StoreStatus::kValueTooLong) + " (" +
                                std::to_string(args[1].size()) + " bytes)");
    }
    std::string detail;
    StoreStatus status = SetParameter(ParameterDir(), args[0], args[1], &detail);
    if (status != StoreStatus::kOk) {
        return Fail(kFailure, detail.empty() ? DescribeStatus(status) : detail);
    }
    std::printf("%s = %s\n", args[0].c_str(), Printable(args[1]).c_str());
    return kOk;
}

int RunLs(const std::vector<std::string>& args) {
    StoreReader reader;
    if (int status = OpenStore(reader); status != kOk) {
        return status;
    }
    PrintMatching(reader, args.empty() ? "" : args[0]);
    return kOk;
}

double Now() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int RunWait(const std::vector<std::string>& args) {
    const std::string& name = args[0];
    if (int status = CheckName(name); status != kOk) {
        return status;
    }
    bool anyValue = args.size() < 2;
    double timeout = kDefaultWaitSeconds;
    if (args.size() == 3) {
        char* end = nullptr;
        errno = 0;
        timeout = std::strtod(args[2].c_str(), &end);
        if (errno != 0 || end == args[2].c_str() || *end != '\0' || !(timeout > 0)) {
            return Fail(kUsage, "'" + args[2] + "': the timeout is a number of seconds above 0");
        }
    }
    const double deadline = Now() + timeout;
    const struct timespec pause = {0, 10 * 1000 * 1000};
    while (true) {
        // Opened anew each time, so that a store created or replaced meanwhile counts.
        StoreReader reader;
        if (int status = OpenStore(reader); status != kOk) {
            return status;
        }
        std::string value;
        if (Lookup(reader, name, value) && (anyValue || value == args[1])) {
            std::printf("%s = %s\n", name.c_str(), Printable(value).c_str());
            return kOk;
        }
        if (Now() >= deadline) {
            std::string seconds = args.size() == 3 ? args[2] : "30";
            return Fail(kFailure, "timed out after " + seconds + " s waiting for " + name);
        }
        nanosleep(&pause, nullptr);
    }
}

const Command kCommands[] = {
    {"get", "get [NAME]",
     "Prints the value of NAME, or every parameter as 'name = value' lines.\n"
     "Exit status 1 when NAME is not set.",
     0, 1, RunGet},
    {"set", "set NAME VALUE",
     "Sets NAME to VALUE; every process sees it at its next read.\n"
     "Names: 1 to 96 characters of A-Z a-z 0-9 . _ -; values: up to 96 bytes.",
     2, 2, RunSet},
    {"ls", "ls [PREFIX]", "Prints the parameters whose names begin with PREFIX.", 0, 1, RunLs},
    {"wait", "wait NAME [VALUE] [TIMEOUT_S]",
     "Returns once NAME holds VALUE, or any value when VALUE is not given.\n"
     "Exit status 1 after TIMEOUT_S seconds (default 30).",
     1, 3, RunWait},
};

void PrintUsage(FILE* out) {
    std::fprintf(out, "usage: kalvor-param COMMAND [ARGS]\n\ncommands:\n");
    for (const Command& command : kCommands) {
        std::fprintf(out, "  kalvor-param %s\n", command.synopsis);
    }
    std::fprintf(out,
                 "\nThe store is in KALVOR_PARAM_DIR (default ~/.local/state/kalvor/param).\n"
                 "'kalvor-param COMMAND --help' describes one command; '--' ends the options.\n"
                 "Control bytes in values are shown escaped (\\n, \\x1b).\n");
}

bool IsHelp(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        PrintUsage(stderr);
        return kUsage;
    }
    if (IsHelp(args[0])) {
        PrintUsage(stdout);
        return kOk;
    }
    for (const Command& command : kCommands) {
        if (args[0] != command.name) {
            continue;
        }
        // "--" ends the options: what follows is taken as it is, so that
        // "set NAME -- --help" sets the value "--help".
        std::vector<std::string> rest;
        bool options = true;
        for (auto arg = args.begin() + 1; arg != args.end(); ++arg) {
            if (options && *arg == "--") {
                options = false;
            } else if (options && IsHelp(*arg)) {
                std::printf("usage: kalvor-param %s\n%s\n", command.synopsis, command.help);
                return kOk;
            } else {
                rest.push_back(*arg);
            }
        }
        if (rest.size() < command.minArgs || rest.size() > command.maxArgs) {
            return Fail(kUsage, std::string("usage: kalvor-param ") + command.synopsis);
        }
        return command.run(rest);
    }
    return Fail(kUsage, "unknown command '" + Printable(args[0]) + "' (try 'kalvor-param --help')");
}

// kalvor-param: reads and sets the host's system parameters, in the manner of
// the platform's own param command.
//
//   kalvor-param get [NAME]          a value, or every parameter
//   kalvor-param set NAME VALUE      sets a value, seen by every process at its next read
//   kalvor-param unset NAME          removes a name and frees its slot
//   kalvor-param ls [PREFIX]         the parameters whose names begin with PREFIX
//   kalvor-param wait NAME [VALUE] [TIMEOUT_S]
//   kalvor-param save FILE           every parameter to a text file
//   kalvor-param restore FILE        the store replaced by the file's parameters
//
// Exit status: 0 success, 1 failure (unset, timeout, unusable store), 2 bad usage.
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "ParamStore.h"
#include "Printable.h"
#include "ReplaceFile.h"
#include "StoreBackup.h"

namespace {

using Vendor::Kalvor::HostPlatform::DescribeStatus;
using Vendor::Kalvor::HostPlatform::Escaped;
using Vendor::Kalvor::HostPlatform::FormatBackup;
using Vendor::Kalvor::HostPlatform::IsValidParameterName;
using Vendor::Kalvor::HostPlatform::kMaxParameterValueLength;
using Vendor::Kalvor::HostPlatform::Parameter;
using Vendor::Kalvor::HostPlatform::ParameterDir;
using Vendor::Kalvor::HostPlatform::ParseBackup;
using Vendor::Kalvor::HostPlatform::Printable;
using Vendor::Kalvor::HostPlatform::ReplaceFile;
using Vendor::Kalvor::HostPlatform::RestoreParameters;
using Vendor::Kalvor::HostPlatform::SetParameter;
using Vendor::Kalvor::HostPlatform::StorePath;
using Vendor::Kalvor::HostPlatform::StoreReader;
using Vendor::Kalvor::HostPlatform::StoreStatus;
using Vendor::Kalvor::HostPlatform::UnsetParameter;

constexpr int kOk = 0;
constexpr int kFailure = 1;
constexpr int kUsage = 2;
// RunWait's timeout message and the help text of wait spell this 30 out on their own, so a change
// here has to be made in both of them too.
constexpr double kDefaultWaitSeconds = 30;

// One subcommand. minArgs and maxArgs count what follows the command's name, without the "--" that
// ends the options. main checks the count before it calls run, which is why the run functions
// index args up to minArgs without a test of their own and look at args.size() only for optional
// arguments.
struct Command {
    const char* name;
    const char* synopsis;
    const char* help;
    size_t minArgs;
    size_t maxArgs;
    int (*run)(const std::vector<std::string>& args);
};

// Hands back the status it is given, so that a caller can report and return in one statement. The
// message goes to standard error, which keeps standard output for values and backups.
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
    // The detail text is preferred because it can say more than the status; when it was left
    // empty, the status's general description stands in.
    return Fail(kFailure, detail.empty() ? DescribeStatus(status) : detail);
}

// Returns false and leaves `value` as it was when the read finds nothing. The string is built from
// the length that Read reports, not up to a zero byte, so the buffer needs no room for a
// terminator and a zero byte inside a value is kept.
bool Lookup(const StoreReader& reader, const std::string& name, std::string& value) {
    char buffer[kMaxParameterValueLength];
    size_t length = 0;
    if (!reader.Read(name.data(), name.size(), buffer, &length)) {
        return false;
    }
    value.assign(buffer, length);
    return true;
}

// A refused name can hold bytes of any kind, so it passes through Printable before it reaches the
// terminal. The run functions print a name as it is only after this check has accepted it.
int CheckName(const std::string& name) {
    if (!IsValidParameterName(name)) {
        return Fail(kUsage,
                    "'" + Printable(name) + "': " + DescribeStatus(StoreStatus::kInvalidName));
    }
    return kOk;
}

// An empty prefix compares equal to the start of every name, which is how get without a NAME lists
// everything. A prefix longer than a name does not match it. Unlike RunSave, this walks the store
// once without looking at its change counter, so a listing made during a set may mix old and new
// values.
void PrintMatching(const StoreReader& reader, const std::string& prefix) {
    reader.ForEach([&](const std::string& name, const std::string& value) {
        if (name.compare(0, prefix.size(), prefix) == 0) {
            std::printf("%s = %s\n", Printable(name).c_str(), Escaped(value).c_str());
        }
    });
}

// With a NAME the value is printed alone, for use in scripts; without one, the lines carry the
// names as well. A malformed NAME ends in status 2, a well-formed one that is not set in status 1.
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
    std::printf("%s\n", Escaped(value).c_str());
    return kOk;
}

// Both arguments are checked before the store is touched, so that bad usage gives status 2 and
// only a failure of the store itself gives status 1. A value of exactly kMaxParameterValueLength
// bytes is still accepted.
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
    // A full store is reported against the name that found no slot, whatever the detail says; the
    // other failures prefer the detail.
    if (status == StoreStatus::kFull) {
        return Fail(kFailure, args[0] + ": " + DescribeStatus(status));
    }
    if (status != StoreStatus::kOk) {
        return Fail(kFailure, detail.empty() ? DescribeStatus(status) : detail);
    }
    std::printf("%s = %s\n", args[0].c_str(), Escaped(args[1]).c_str());
    return kOk;
}

int RunUnset(const std::vector<std::string>& args) {
    if (int status = CheckName(args[0]); status != kOk) {
        return status;
    }
    std::string detail;
    StoreStatus status = UnsetParameter(ParameterDir(), args[0], &detail);
    // A name that was not there counts as a failure, so a script can tell it from a removal.
    if (status == StoreStatus::kNotSet) {
        return Fail(kFailure, args[0] + ": not set");
    }
    if (status != StoreStatus::kOk) {
        return Fail(kFailure, detail.empty() ? DescribeStatus(status) : detail);
    }
    std::printf("%s unset\n", args[0].c_str());
    return kOk;
}

// Every parameter at one moment: read again while setters change the store
// under the reading.
std::vector<Parameter> Snapshot(const StoreReader& reader) {
    std::vector<Parameter> parameters;
    // The counter is read before and after each pass, and equal values mean that no setter came in
    // between. The number of passes is bounded so that a store under constant change cannot hold
    // the tool forever; the hundredth reading is then returned as it stands.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const uint32_t before = reader.ChangeCounter();
        // Drops what a disturbed pass collected; without this its entries would stay in the list
        // beside those of the next pass.
        parameters.clear();
        reader.ForEach([&](const std::string& name, const std::string& value) {
            parameters.push_back({name, value});
        });
        if (reader.ChangeCounter() == before) {
            break;
        }
    }
    return parameters;
}

int RunSave(const std::vector<std::string>& args) {
    StoreReader reader;
    if (int status = OpenStore(reader); status != kOk) {
        return status;
    }
    const std::vector<Parameter> parameters = Snapshot(reader);
    const std::string text = FormatBackup(parameters);
    const std::string& file = args[0];
    // The backup itself goes to standard output here, so the "saved" line is left out: it would
    // end up inside the backup.
    if (file == "-") {
        std::fwrite(text.data(), 1, text.size(), stdout);
        // Standard output is buffered, so an error such as a full disk may show only at the flush,
        // while it can still change the exit status.
        return std::fflush(stdout) == 0 ? kOk : Fail(kFailure, std::strerror(errno));
    }
    // Written beside the file and renamed over it: an old backup stays
    // whole until the new one is.
    if (int error = ReplaceFile(file, file + ".XXXXXX", text); error != 0) {
        return Fail(kFailure, Printable(file) + ": " + std::strerror(error));
    }
    std::printf("%zu parameters saved to %s\n", parameters.size(), Printable(file).c_str());
    return kOk;
}

// The whole text is read and parsed before RestoreParameters is called, so a bad line ends the
// command before the store is touched.
int RunRestore(const std::vector<std::string>& args) {
    const std::string& file = args[0];
    std::ostringstream text;
    if (file == "-") {
        text << std::cin.rdbuf();
    } else {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            return Fail(kFailure, Printable(file) + ": " + std::strerror(errno));
        }
        // An empty file inserts nothing and sets the fail bit of `text`, yet text.str() is still
        // an empty string, so it is ParseBackup that decides what an empty backup means.
        text << in.rdbuf();
        if (in.bad()) {
            return Fail(kFailure, Printable(file) + ": " + std::strerror(errno));
        }
    }
    std::vector<Parameter> parameters;
    size_t line = 0;
    std::string problem;
    if (!ParseBackup(text.str(), &parameters, &line, &problem)) {
        // The form is file:line: problem, as compilers print it; a fault in the third line of
        // backup.txt begins "backup.txt:3:".
        return Fail(kFailure, Printable(file) + ":" + std::to_string(line) + ": " + problem);
    }
    std::string detail;
    StoreStatus status = RestoreParameters(ParameterDir(), parameters, &detail);
    if (status != StoreStatus::kOk) {
        return Fail(kFailure, detail.empty() ? DescribeStatus(status) : detail);
    }
    std::printf("%zu parameters restored from %s\n", parameters.size(), Printable(file).c_str());
    return kOk;
}

// A prefix that matches nothing prints nothing and still succeeds, unlike get with a NAME that is
// not set. The prefix is not checked as a name for the same reason: it is a filter.
int RunLs(const std::vector<std::string>& args) {
    StoreReader reader;
    if (int status = OpenStore(reader); status != kOk) {
        return status;
    }
    PrintMatching(reader, args.empty() ? "" : args[0]);
    return kOk;
}

// Seconds from an arbitrary start, so only differences between two calls mean anything. The
// monotonic clock keeps a change of the system time from cutting a wait short or drawing it out.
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
    // The arguments go by position, so a timeout can be given only after a VALUE: "wait NAME 5"
    // waits up to 30 seconds for the value "5", not 5 seconds for any value.
    bool anyValue = args.size() < 2;
    double timeout = kDefaultWaitSeconds;
    if (args.size() == 3) {
        char* end = nullptr;
        // strtod sets errno on overflow but never clears it, so an older error would otherwise
        // make a good number look bad.
        errno = 0;
        timeout = std::strtod(args[2].c_str(), &end);
        // An unmoved `end` means no number at all, and a character left over refuses "5s". Writing
        // !(timeout > 0) instead of timeout <= 0 also refuses "nan", for which every comparison is
        // false. "inf" passes and gives a wait without a deadline.
        if (errno != 0 || end == args[2].c_str() || *end != '\0' || !(timeout > 0)) {
            return Fail(kUsage, "'" + args[2] + "': the timeout is a number of seconds above 0");
        }
    }
    const double deadline = Now() + timeout;
    // 10 ms in nanoseconds: the longest a change normally goes unnoticed between two readings.
    const struct timespec pause = {0, 10 * 1000 * 1000};
    while (true) {
        // Opened anew each time, so that a store created or replaced meanwhile counts.
        StoreReader reader;
        // A store that does not exist yet comes back as kOk, and the wait goes on; a store that
        // cannot be used ends it at once instead of at the deadline.
        if (int status = OpenStore(reader); status != kOk) {
            return status;
        }
        std::string value;
        // args[1] is reached only when anyValue is false, that is, when at least two arguments
        // were given.
        if (Lookup(reader, name, value) && (anyValue || value == args[1])) {
            std::printf("%s = %s\n", name.c_str(), Escaped(value).c_str());
            return kOk;
        }
        // Tested after the lookup, so even the shortest timeout reads the store once, and a value
        // set during the last pause is still found.
        if (Now() >= deadline) {
            std::string seconds = args.size() == 3 ? args[2] : "30";
            return Fail(kFailure, "timed out after " + seconds + " s waiting for " + name);
        }
        nanosleep(&pause, nullptr);
    }
}

// The usage text lists the commands in this order. The limits in the help texts (96, 256, 20 ms)
// are plain text and do not follow the constants when those change.
const Command kCommands[] = {
    {"get", "get [NAME]",
     "Prints the value of NAME, or every parameter as 'name = value' lines.\n"
     "Exit status 1 when NAME is not set.",
     0, 1, RunGet},
    {"set", "set NAME VALUE",
     "Sets NAME to VALUE; every process sees it at its next read.\n"
     "Names: 1 to 96 characters of A-Z a-z 0-9 . _ -; values: up to 96 bytes.",
     2, 2, RunSet},
    {"unset", "unset NAME",
     "Removes NAME and frees its slot; every process sees it unset at its next read\n"
     "(unsetting vendor.video.mntn switches dumping off). Exit status 1 when NAME is\n"
     "not set. The store holds 256 names; its last free slot is kept for\n"
     "vendor.video.mntn.",
     1, 1, RunUnset},
    {"ls", "ls [PREFIX]", "Prints the parameters whose names begin with PREFIX.", 0, 1, RunLs},
    {"wait", "wait NAME [VALUE] [TIMEOUT_S]",
     "Returns once NAME holds VALUE, or any value when VALUE is not given.\n"
     "Exit status 1 after TIMEOUT_S seconds (default 30).",
     1, 3, RunWait},
    {"save", "save FILE",
     "Writes every parameter to FILE (mode 0600; '-' for standard output), one\n"
     "'NAME = VALUE' line each, the value escaped as get prints it: \\\\ a backslash,\n"
     "\\n \\r \\t and \\xHH a byte; every other byte stands for itself. Lines that\n"
     "begin with '#' are comments. FILE is replaced whole, or left as it was.",
     1, 1, RunSave},
    {"restore", "restore FILE",
     "Replaces every parameter with those FILE holds ('-' for standard input), in\n"
     "the form save writes. A new store is renamed over the old one, so a running\n"
     "process takes it up whole within 20 ms. A FILE with a bad line is refused,\n"
     "naming the line, and the store is left as it was.",
     1, 1, RunRestore},
};

// The caller picks the stream: standard output when help was asked for, standard error when the
// command was left out, which is bad usage.
void PrintUsage(FILE* out) {
    std::fprintf(out, "usage: kalvor-param COMMAND [ARGS]\n\ncommands:\n");
    for (const Command& command : kCommands) {
        std::fprintf(out, "  kalvor-param %s\n", command.synopsis);
    }
    std::fprintf(
        out,
        "\nThe store is in KALVOR_PARAM_DIR (default ~/.local/state/kalvor/param).\n"
        "'kalvor-param COMMAND --help' describes one command; '--' ends the options.\n"
        "Values are shown escaped (\\n, \\x1b, \\\\ for a backslash), so they read back.\n");
}

bool IsHelp(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

}  // namespace

int main(int argc, char** argv) {
    // A write past the file-size limit (ulimit -f) fails with EFBIG and is
    // reported; the signal it also raises would kill the tool before it
    // could say so, or leave a temporary store behind.
    signal(SIGXFSZ, SIG_IGN);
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
        // Only the help options and the first "--" are special; anything else that begins with a
        // dash, such as "-1", is an ordinary argument, and so is a second "--". Help found here
        // returns at once, before the arguments are counted, so "set --help" works without NAME
        // and VALUE.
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
        // The run functions rely on this test: RunSet reads args[1], which exists only because its
        // row asks for exactly two.
        if (rest.size() < command.minArgs || rest.size() > command.maxArgs) {
            return Fail(kUsage, std::string("usage: kalvor-param ") + command.synopsis);
        }
        return command.run(rest);
    }
    return Fail(kUsage, "unknown command '" + Printable(args[0]) + "' (try 'kalvor-param --help')");
}

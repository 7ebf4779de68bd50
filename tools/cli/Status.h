// The outcome of a tool's step: a code and, unless it succeeded, a message
// for the user. The caller decides what to print; the exit status follows
// from the code alone, the same for every tool.
#ifndef KALVOR_TOOLS_CLI_STATUS_H
#define KALVOR_TOOLS_CLI_STATUS_H

#include <string>
#include <utility>

namespace Vendor {
namespace Kalvor {
namespace Tools {

// The values are the tools' exit statuses.
enum class StatusCode { kOk = 0, kFailure = 1, kUsage = 2 };

class Status {
public:
    Status() = default;  // success

    static Status Ok() { return Status(); }
    // Something went wrong with the files or the system: exit status 1.
    static Status Failure(std::string message) {
        return Status(StatusCode::kFailure, std::move(message));
    }
    // The command line asks for something that cannot be done: exit status 2.
    static Status Usage(std::string message) {
        return Status(StatusCode::kUsage, std::move(message));
    }

    // Nothing failed and nothing was misused, but the answer asked for could
    // not be given (the evidence does not decide): exit status 2, without
    // the pointer to --help that bad usage brings.
    static Status Undecided(std::string message) {
        Status status(StatusCode::kUsage, std::move(message));
        status.undecided_ = true;
        return status;
    }

    bool ok() const { return code_ == StatusCode::kOk; }
    bool IsUsage() const { return code_ == StatusCode::kUsage && !undecided_; }
    StatusCode code() const { return code_; }
    const std::string& message() const { return message_; }
    int ExitCode() const { return static_cast<int>(code_); }

private:
    Status(StatusCode code, std::string message) : code_(code), message_(std::move(message)) {}

    StatusCode code_ = StatusCode::kOk;
    std::string message_;
    bool undecided_ = false;
};

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_CLI_STATUS_H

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

    bool ok() const { return code_ == StatusCode::kOk; }
    bool IsUsage() const { return code_ == StatusCode::kUsage; }
    StatusCode code() const { return code_; }
    const std::string& message() const { return message_; }
    int ExitCode() const { return static_cast<int>(code_); }

private:
    Status(StatusCode code, std::string message) : code_(code), message_(std::move(message)) {}

    StatusCode code_ = StatusCode::kOk;
    std::string message_;
};

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_CLI_STATUS_H

// save and restore: every parameter at once, through the text form of
// StoreBackup.h.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ReplaceFile.h"
#include "StoreBackup.h"
#include "StoreSetter.h"
#include "cli/InputFile.h"
#include "cli/TerminalText.h"
#include "param/ParamCommands.h"

namespace Vendor {
namespace Kalvor {
namespace ParamTool {
namespace {

using Host::Parameter;
using Tools::Arguments;
using Tools::Status;
using Tools::TerminalText;

std::string Shown(const std::string& file) {
    return file == "-" ? std::string("standard input") : TerminalText(file);
}

Status TooLong(const std::string& file) {
    return Status::Failure(Shown(file) + ": longer than a backup of a full store (" +
                           std::to_string(Host::kMaxBackupBytes) + " bytes): not a backup");
}

// Every parameter at one moment: read again while setters change the store
// under the reading.
std::vector<Parameter> Snapshot(const Host::StoreReader& reader) {
    std::vector<Parameter> parameters;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const uint32_t before = reader.ChangeCounter();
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

// At most kMaxBackupBytes of `file` ("-": standard input): a longer text is
// refused before it is read whole, and a FIFO or device, which could be
// waited on or read without end, is refused before a byte of it.
Status ReadBackup(const std::string& file, std::string& text) {
    int fd = STDIN_FILENO;
    if (file != "-") {
        uint64_t bytes = 0;
        Tools::FileIdentity identity;
        if (Status status = Tools::OpenRegularFile(file, fd, bytes, identity); !status.ok()) {
            return status;
        }
        if (bytes > Host::kMaxBackupBytes) {
            close(fd);
            return TooLong(file);
        }
    }
    text.clear();
    char buffer[16 * 1024];
    int error = 0;
    while (text.size() <= Host::kMaxBackupBytes) {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = n < 0 ? errno : 0;
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    if (fd != STDIN_FILENO) {
        close(fd);
    }
    if (error != 0) {
        return Status::Failure(Shown(file) + ": " + std::strerror(error));
    }
    return text.size() > Host::kMaxBackupBytes ? TooLong(file) : Status::Ok();
}

}  // namespace

Status RunSave(const Arguments& args) {
    Host::StoreReader reader;
    Status status = OpenStore(reader);
    if (!status.ok()) {
        return status;
    }
    const std::vector<Parameter> parameters = Snapshot(reader);
    const std::string text = Host::FormatBackup(parameters);
    const std::string& file = args.operands()[0];
    if (file == "-") {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return std::fflush(stdout) == 0 ? Status::Ok() : Status::Failure(std::strerror(errno));
    }
    // Written beside the file and renamed over it: an old backup stays
    // whole until the new one is. Only a regular file is replaced so: the
    // rename would put a file where a device, a FIFO or a link was.
    struct stat st;
    if (lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        return Status::Failure(TerminalText(file) + ": not a regular file (" +
                               Tools::KindOfFile(st.st_mode) +
                               "): save writes a regular file; choose another name, or - for "
                               "standard output");
    }
    if (int error = Host::ReplaceFile(file, file + ".XXXXXX", text); error != 0) {
        return Status::Failure(TerminalText(file) + ": " + std::strerror(error));
    }
    std::printf("%zu parameters saved to %s\n", parameters.size(), TerminalText(file).c_str());
    return Status::Ok();
}

Status RunRestore(const Arguments& args) {
    const std::string& file = args.operands()[0];
    std::string text;
    Status status = ReadBackup(file, text);
    if (!status.ok()) {
        return status;
    }
    std::vector<Parameter> parameters;
    size_t line = 0;
    std::string problem;
    if (!Host::ParseBackup(text, &parameters, &line, &problem)) {
        return Status::Failure(TerminalText(file) + ":" + std::to_string(line) + ": " + problem);
    }
    Host::Status restored = Host::RestoreParameters(Host::ParameterDir(), parameters);
    if (!restored.ok()) {
        return Status::Failure(restored.message());
    }
    std::printf("%zu parameters restored from %s\n", parameters.size(), TerminalText(file).c_str());
    return Status::Ok();
}

}  // namespace ParamTool
}  // namespace Kalvor
}  // namespace Vendor

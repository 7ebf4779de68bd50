// A file a command writes, named on its command line: "-" is standard
// output, anything else a file created or emptied, never through a final
// symbolic link that someone else could have set (/dev/stdout and a
// shell's /dev/fd/N still work), and never a file with another name (a hard
// link) or of another user. Closing says whether every byte got there.
#ifndef KALVOR_TOOLS_CLI_OUTPUT_FILE_H
#define KALVOR_TOOLS_CLI_OUTPUT_FILE_H

#include <cstdio>
#include <string>

#include "cli/Status.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // closes a file left open (after a failure)
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    Status Open(const std::string& path);
    FILE* get() const { return file_; }
    // Standard output carries the data: reports go to standard error.
    bool IsStandardOutput() const { return standardOutput_; }
    // What messages call it: the path, or "standard output".
    const std::string& Name() const { return name_; }
    // Flushes and closes; a failure naming the file when a write failed.
    Status Close();

private:
    FILE* file_ = nullptr;
    bool standardOutput_ = false;
    std::string name_;
};

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_CLI_OUTPUT_FILE_H

#include <cstdio>
#include <new>
#include <stdexcept>

#include "cli/CommandLine.h"
#include "cli/TerminalText.h"
#include "cli/ToolPage.h"

#ifndef KALVOR_VERSION
#error "the build sets KALVOR_VERSION to the project's version"
#endif

namespace Vendor {
namespace Kalvor {
namespace Tools {

using Vendor::Kalvor::Tools::TerminalText;

int Report(const char* program, const Status& status, const std::string& helpCommand) {
    if (status.ok()) {
        return 0;
    }
    if (!status.message().empty()) {
        // Names in messages are escaped where they are made; this catches
        // any that is not, so that no message can drive the terminal.
        std::fprintf(stderr, "%s: %s\n", program, TerminalText(status.message()).c_str());
    }
    if (status.IsUsage()) {
        std::fprintf(stderr, "try '%s --help'\n", helpCommand.c_str());
    }
    return status.ExitCode();
}

namespace {

int RunOne(const char* program, const std::string& helpCommand, const Command& command,
           const std::vector<std::string>& args) {
    Arguments parsed;
    bool help = false;
    Status status = ParseArguments(command.syntax, args, parsed, help);
    if (status.ok() && help) {
        std::fputs(CommandHelp(program, command.syntax).c_str(), stdout);
        return 0;
    }
    if (status.ok()) {
        // A frame or a table larger than this process can hold is a
        // failure like any other, said as such, not an abort.
        try {
            status = command.run(parsed);
        } catch (const std::bad_alloc&) {
            status = Status::Failure("out of memory");
        } catch (const std::length_error&) {
            status = Status::Failure("out of memory (a size beyond what this process can hold)");
        }
    }
    return Report(program, status, helpCommand);
}

// The hidden options the build asks for the man page and the completion
// words with; they stand alone, in the place of a command.
bool PrintDocs(const ToolSpec& tool, const std::vector<std::string>& args) {
    if (args.size() != 1 || (args[0] != kRoffOption && args[0] != kCompletionOption)) {
        return false;
    }
    const std::string text =
        args[0] == kRoffOption ? ManPage(tool, ProjectVersion()) : CompletionWords(tool);
    std::fputs(text.c_str(), stdout);
    return true;
}

bool PrintVersion(const char* program, const std::string& arg) {
    if (arg != "--version") {
        return false;
    }
    std::printf("%s %s\n", program, ProjectVersion());
    return true;
}

}  // namespace

int RunTool(const ToolSpec& tool, int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs(ToolHelp(tool).c_str(), stderr);
        return static_cast<int>(StatusCode::kUsage);
    }
    if (IsHelpOption(args[0])) {
        std::fputs(ToolHelp(tool).c_str(), stdout);
        return 0;
    }
    if (PrintVersion(tool.program, args[0])) {
        return 0;
    }
    if (PrintDocs(tool, args)) {
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    for (size_t i = 0; i < tool.commandCount; ++i) {
        const Command& command = tool.commands[i];
        if (args[0] == command.syntax.name) {
            return RunOne(tool.program, std::string(tool.program) + " " + command.syntax.name,
                          command, std::vector<std::string>(args.begin() + 1, args.end()));
        }
    }
    return Report(tool.program, Status::Usage("unknown command '" + TerminalText(args[0]) + "'"),
                  tool.program);
}

int RunSingleCommand(const char* program, const Command& command, const ToolPage& page, int argc,
                     char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && PrintVersion(program, args[0])) {
        return 0;
    }
    ToolSpec tool = {program, command.syntax.summary, &command, 1, nullptr, &page};
    tool.single = true;
    if (PrintDocs(tool, args)) {
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    return RunOne(program, program, command, args);
}

const char* ProjectVersion() {
    return KALVOR_VERSION;
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

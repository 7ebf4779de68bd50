// kalvor-param: reads and sets the host's system parameters, in the manner of
// the platform's own param command. This is the command table; each command
// runs in ParamCommands.cpp or BackupCommands.cpp, and
// 'kalvor-param COMMAND --help' describes it.
#include <signal.h>

#include "cli/CommandLine.h"
#include "cli/ToolPages.h"
#include "param/ParamCommands.h"

using namespace Vendor::Kalvor;

// Builds three tables that point at one another and hands them to RunTool, whose result becomes
// the exit status. The tables are locals of this function, so they live exactly as long as the
// call that reads them. A new command takes a row here, a declaration in ParamCommands.h and a
// definition with the same signature, Status from Arguments.
int main(int argc, char** argv) {
    // A write past the file-size limit (ulimit -f) fails with EFBIG and is
    // reported; the signal it also raises would kill the tool before it
    // could say so, or leave a temporary store behind.
    signal(SIGXFSZ, SIG_IGN);
    // The two integers in a row are the fewest and the most operands: 0 and 1 for get, 2 and 2 for
    // set, 1 and 3 for wait. They must stay true to the handlers, which index operands without
    // checking: RunSet reads operands 0 and 1 at once, and RunWait takes a third as the timeout.
    // Operands go by position, so 'wait NAME 5' waits 30 seconds for the value 5, not 5 seconds
    // for any value. The help texts repeat figures kept elsewhere, such as the 30 seconds of
    // kDefaultWaitSeconds, and have to change with them.
    const Tools::Command commands[] = {
        {{"get",
          "get [NAME]",
          "a value, or every parameter",
          "Prints the value of NAME, or every parameter as 'name = value' lines.",
          {},
          0,
          1,
          "NAME",
          "usage: kalvor-param get [NAME]",
          "0 success, 1 when NAME is not set or the store cannot be used, 2 bad usage."},
         ParamTool::RunGet},
        {{"set",
          "set NAME VALUE",
          "sets a value, seen by every process at its next read",
          "Sets NAME to VALUE; every process sees it at its next read.\n"
          "Names: 1 to 96 characters of A-Z a-z 0-9 . _ -; values: up to 95 bytes.\n"
          "For vendor.video.mntn, a warning on standard error names each field that\n"
          "holds more than an integer (with what codecs read for it), says when the\n"
          "text arms nothing (and why), names a module outside 0..11, a frame count\n"
          "below 1 or a save type other than 0 or 1, or says that it equals the\n"
          "current text (codecs do not re-arm for it); setsave,off and the empty text\n"
          "are said to switch dumping off. A name that looks meant for\n"
          "vendor.video.mntn (by case, by one or two edits, or by a value that starts\n"
          "with setsave) is named too. The value is set all the same.",
          {},
          2,
          2,
          "NAME",
          "usage: kalvor-param set NAME VALUE",
          nullptr},
         ParamTool::RunSet},
        {{"unset",
          "unset NAME",
          "removes a name and frees its slot",
          "Removes NAME and frees its slot; every process sees it unset at its next read\n"
          "(unsetting vendor.video.mntn switches dumping off). The store holds 256\n"
          "names; its last free slot is kept for vendor.video.mntn.",
          {},
          1,
          1,
          "NAME",
          "usage: kalvor-param unset NAME",
          "0 success, 1 when NAME is not set or the store cannot be used, 2 bad usage."},
         ParamTool::RunUnset},
        {{"ls",
          "ls [PREFIX]",
          "the parameters whose names begin with PREFIX",
          "Prints the parameters whose names begin with PREFIX as 'name = value' lines.",
          {},
          0,
          1,
          "PREFIX",
          "usage: kalvor-param ls [PREFIX]",
          nullptr},
         ParamTool::RunLs},
        {{"wait",
          "wait NAME [VALUE] [TIMEOUT_S]",
          "waits until NAME holds VALUE",
          "Returns once NAME holds VALUE, or any value when VALUE is not given, within\n"
          "TIMEOUT_S seconds (default 30).",
          {},
          1,
          3,
          "NAME",
          "usage: kalvor-param wait NAME [VALUE] [TIMEOUT_S]",
          "0 success, 1 after TIMEOUT_S seconds or when the store cannot be used, 2 bad\n"
          "usage."},
         ParamTool::RunWait},
        {{"save",
          "save FILE",
          "every parameter, to a text file",
          "Writes every parameter to FILE (mode 0600; '-' for standard output), one\n"
          "'NAME = VALUE' line each, the value escaped as get prints it: \\\\ a backslash,\n"
          "\\n \\r \\t and \\xHH a byte; every other byte stands for itself. Lines that\n"
          "begin with '#' are comments. FILE is replaced whole, or left as it was.",
          {},
          1,
          1,
          "FILE",
          "usage: kalvor-param save FILE",
          nullptr},
         ParamTool::RunSave},
        {{"restore",
          "restore FILE",
          "every parameter replaced by those of a saved file",
          "Replaces every parameter with those FILE holds ('-' for standard input), in\n"
          "the form save writes. A new store is renamed over the old one, so a running\n"
          "process takes it up whole within 20 ms. A FILE with a bad line is refused,\n"
          "naming the line, and the store is left as it was; so is a FILE longer than a\n"
          "backup of a full store, and one that is not a regular file (a FIFO, a device).",
          {},
          1,
          1,
          "FILE",
          "usage: kalvor-param restore FILE",
          "0 success, 1 failure (a bad line, a store that cannot be written), 2 bad usage."},
         ParamTool::RunRestore},
        {{"explain",
          "explain VALUE",
          "what a text of vendor.video.mntn would arm",
          "Prints, module by module, what codecs would dump if vendor.video.mntn held\n"
          "VALUE, read as the codecs read it, with the warnings set would give; sets\n"
          "nothing.",
          {},
          1,
          1,
          "VALUE",
          "usage: kalvor-param explain VALUE",
          "0 when VALUE arms a module, 1 when it arms nothing (no module in 0..11 with\n"
          "a frame count of 1 or more), 2 bad usage."},
         ParamTool::RunExplain},
    };
    // Extra material for the tool's page: directories, files, examples and related tools. The
    // first example has four fields after the prefix, so it reads as module 0, module 1, 30 frames
    // and save type 1. With three fields, as in setsave,0,30,1, only one module would be named.
    // Changing what the fields mean in SwitchAdvice.cpp makes these examples wrong without any
    // compile error.
    const Tools::ToolPage page = {
        "sets and reads the host's system parameters",
        false,
        {Tools::kParamDirEntry},
        {Tools::kStoreFile, Tools::kDumpDirFile, Tools::kCrcLogFile, Tools::kHdrLogFile,
         Tools::kRoiLogFile},
        {{"kalvor-param set vendor.video.mntn setsave,0,1,30,1",
          "Arms modules 0 and 1 for 30 frames each, into one growing file per dump point."},
         {"kalvor-param explain setsave,0,1,30,1",
          "Says, module by module, what that text would arm; sets nothing."},
         {"kalvor-param get vendor.video.mntn", "Prints what the dump switch holds."},
         {"kalvor-param set vendor.video.mntn setsave,off",
          "Switches dumping off, without a log line in the codecs."}},
        {"kalvor-dump(1)", "kalvor-codec-sim(1)"},
    };
    // Ties the rows and the page to the tool's name and its general help. The count comes from the
    // size of the array, eight rows here, so a row added above is picked up by itself; this works
    // only while commands is a true array in this scope and not a pointer. The doubled backslashes
    // are C++ escapes: the reader sees \n, \x1b and \\.
    const Tools::ToolSpec tool = {
        "kalvor-param",
        "Reads and sets the host's system parameters, which every process of the user\n"
        "shares.",
        commands,
        sizeof(commands) / sizeof(commands[0]),
        "The store is in KALVOR_PARAM_DIR (default ~/.local/state/kalvor/param).\n"
        "Values are shown escaped (\\n, \\x1b, \\\\ for a backslash), so they read back.\n",
        &page,
    };
    // A handler reports its outcome only through the Status it returns. Scripts tell a bad call
    // (2) from a failure (1) by the exit status, so a handler has to choose between Status::Usage
    // and Status::Failure with care.
    return Tools::RunTool(tool, argc, argv);
}

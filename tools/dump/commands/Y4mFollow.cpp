#include "dump/commands/Y4mFollow.h"

#include <cstdio>
#include <vector>

#include "cli/TerminalText.h"
#include "dump/commands/PictureOptions.h"
#include "dump/pictures/FollowedDump.h"
#include "dump/pictures/Y4m.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

using Tools::Status;

Status FollowToY4m(const Tools::Arguments& args, const std::string& output, const FrameRate& rate,
                   ColorRange range) {
    if (args.operands().size() != 1) {
        return Status::Usage("--follow takes one whole-video dump");
    }
    double idle = 5;
    if (Status status = args.Real(kIdleOption, 0, 1e9, idle); !status.ok()) {
        return status;
    }
    CaptureOptions options;
    if (Status status = ReadCaptureOptions(args, options); !status.ok()) {
        return status;
    }
    options.stopOnDoubt = false;  // pictures, as y4m shows them
    const std::string& path = args.operands()[0];
    // From the start: a dump not made yet is waited for, and Ctrl-C ends
    // that wait too.
    const InterruptStops stops;
    FollowedDump dump;
    if (Status status = dump.Open(path, options, idle); !status.ok()) {
        return status;
    }
    if (Status status = Tools::RefuseInputAsOutput(output, {dump.identity()}); !status.ok()) {
        return status;
    }
    Tools::OutputFile out;
    if (Status status = out.Open(output); !status.ok()) {
        return status;
    }
    Y4mWriter writer;
    Status status = writer.Begin(out.get(), out.Name(), dump.picture(), rate, range);
    std::vector<uint8_t> frame;
    FollowedDump::Next next = FollowedDump::Next::kFrame;
    while (status.ok()) {
        // The header and each frame reach a viewer as soon as they are made.
        if (std::fflush(out.get()) != 0) {
            status = Status::Failure(out.Name() + ": write failed");
            break;
        }
        status = dump.Read(idle, frame, next);
        if (!status.ok() || next != FollowedDump::Next::kFrame) {
            break;
        }
        status = writer.Write(frame.data());
    }
    if (status.ok()) {
        // The looks read one earlier frame each while they waited; at the
        // end every frame given out is read again, so that no rewrite of
        // what the viewer got passes as a good follow.
        status = dump.CheckEveryFrame();
    }
    Status closed = out.Close();
    const uint64_t frames = dump.FramesRead();
    const Tools::Picture420& picture = dump.picture();
    FILE* report = out.IsStandardOutput() ? stderr : stdout;
    std::fprintf(report, "%s: %llu frame%s, %ux%u %s, followed until %s\n", out.Name().c_str(),
                 static_cast<unsigned long long>(frames), frames == 1 ? "" : "s", picture.width(),
                 picture.height(), picture.bitDepth() > 8 ? "4:2:0 10-bit" : "4:2:0 8-bit",
                 !status.ok()                               ? "a failure"
                 : next == FollowedDump::Next::kInterrupted ? "interrupted"
                                                            : "idle");
    if (!status.ok()) {
        return status;
    }
    if (!closed.ok()) {
        return closed;
    }
    if (dump.PartBytes() != 0) {
        std::fprintf(
            stderr, "kalvor-dump: warning: %s: %llu bytes of a frame not yet whole left out\n",
            Tools::TerminalText(path).c_str(), static_cast<unsigned long long>(dump.PartBytes()));
    }
    if (frames == 0) {
        return Status::Failure(Tools::TerminalText(path) + ": no whole frame came within " +
                               args.Value(kIdleOption, kIdleOption.defaultValue) + " s");
    }
    return Status::Ok();
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

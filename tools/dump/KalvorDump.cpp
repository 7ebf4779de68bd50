// kalvor-dump: lists what a dump directory holds, converts dumped pictures
// for the viewers engineers already use, checks a decoder-output capture
// against the decoder's CRC log, compares two picture sequences and reads
// the HDR log's HDR10+ metadata. This is the command table; each command
// has its own file, and 'kalvor-dump COMMAND --help' describes it.
#include "cli/CommandLine.h"
#include "cli/ToolPages.h"
#include "dump/commands/Commands.h"

using namespace Vendor::Kalvor;

int main(int argc, char** argv) {
    const Tools::Command commands[] = {
        DumpTool::LsCommand(),     DumpTool::Y4mCommand(),   DumpTool::PngCommand(),
        DumpTool::CrcCommand(),    DumpTool::CheckCommand(), DumpTool::CompareCommand(),
        DumpTool::ReportCommand(), DumpTool::HdrCommand(),   DumpTool::PlayableCommand(),
        DumpTool::TriageCommand(),
    };
    const Tools::ToolPage page = {
        "lists the dumps of libkalvordfx and converts them",
        true,
        {Tools::kDumpDirEntry},
        {Tools::kDumpDirFile, Tools::kCrcLogFile, Tools::kHdrLogFile, Tools::kRoiLogFile,
         Tools::kStoreFile},
        {{"kalvor-dump ls",
          "Lists what the dump directory holds: kind, module, port, size, frames."},
         {"kalvor-dump y4m 'mntn_usr_video_001_[640x360]_8bit_DECODER_OUTPUT_chan_0.yuv' -o - | "
          "ffplay -",
          "Plays a decoder-output dump in ffplay."},
         {"kalvor-dump check 'mntn_usr_video_001_[640x360]_8bit_DECODER_OUTPUT_chan_0.yuv'",
          "Sets the dump against the decoder's CRC log beside it, frame by frame."},
         {"kalvor-dump report -o report.html",
          "Writes one HTML page of the dump directory: files, filmstrips, check's verdict."}},
        {"kalvor-param(1)", "kalvor-codec-sim(1)", "ffplay(1)"},
    };
    const Tools::ToolSpec tool = {
        "kalvor-dump",
        "Lists the dumps of libkalvordfx and opens their pictures in common viewers.",
        commands,
        sizeof(commands) / sizeof(commands[0]),
        "Picture commands take the size and layout from the file's name; --size WxH and\n"
        "--format nv12|nv21|i420|p010 (or FFmpeg's yuv420p, p010le) override it, and\n"
        "--stride BYTES and --plane-height ROWS describe a padded hardware buffer, found\n"
        "from the file's size when one padding explains it. y4m, crc and check take a\n"
        "whole-video dump, several image files, or a directory of images (--port PORT\n"
        "picks one port's), in the order the images were written. -o - writes to\n"
        "standard output.\n",
        &page,
    };
    return Tools::RunTool(tool, argc, argv);
}

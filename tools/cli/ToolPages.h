// The entries that the three tools' man pages share: the variables of the
// host platform they run on and the files it keeps.
#ifndef KALVOR_TOOLS_CLI_TOOL_PAGES_H
#define KALVOR_TOOLS_CLI_TOOL_PAGES_H

#include "cli/LibraryNames.h"
#include "cli/ToolPage.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {

constexpr PageEntry kParamDirEntry = {
    "KALVOR_PARAM_DIR",
    "The directory of the parameter store, which every process of the user shares (default:\n"
    "$XDG_STATE_HOME/kalvor/param, else ~/.local/state/kalvor/param)."};
constexpr PageEntry kDumpDirEntry = {
    "KALVOR_DUMP_DIR",
    "The dump directory, where codecs write their dumps (default:\n"
    "$XDG_STATE_HOME/kalvor/dump, else ~/.local/state/kalvor/dump)."};

constexpr PageEntry kStoreFile = {
    "~/.local/state/kalvor/param/parameters.store",
    "The parameter store (in KALVOR_PARAM_DIR when set), holding vendor.video.mntn, the\n"
    "dump switch."};
constexpr PageEntry kDumpDirFile = {
    "~/.local/state/kalvor/dump/",
    "The dump directory (KALVOR_DUMP_DIR when set): picture and stream dumps named\n"
    "mntn_usr_..., and the side-data logs below."};
constexpr PageEntry kCrcLogFile = {
    kCrcLogName,
    "In the dump directory: the decoder's CRC pair of each decoded picture, started anew\n"
    "by each process."};
constexpr PageEntry kHdrLogFile = {
    kHdrLogName, "In the dump directory: the HDR dynamic metadata, a line a call."};
constexpr PageEntry kRoiLogFile = {kRoiLogName,
                                   "In the dump directory: the encoder's ROI text, as given."};

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_CLI_TOOL_PAGES_H

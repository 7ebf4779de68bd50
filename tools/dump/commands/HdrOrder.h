// The order of the HDR log's records. A codec that handles metadata per
// packet (the simulator among them) logs each record as its packet goes to
// the decoder: in decode order, which with B-frames is not the order the
// pictures are shown in. Where the run's decoder-input stream lies beside
// the log, each record is given its displayed picture from the stream: the
// HDR10+ SEI that carried it and that picture's order count.
#ifndef KALVOR_TOOLS_DUMP_COMMANDS_HDR_ORDER_H
#define KALVOR_TOOLS_DUMP_COMMANDS_HDR_ORDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "cli/InputFile.h"
#include "cli/Status.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

struct HdrOrder {
    // The records are put in the order their pictures are shown.
    bool display = false;
    std::string stream;    // the file whose SEI and pictures gave it
    uint64_t records = 0;  // of the log's lines, those the stream's SEI carried
    // Why the call order stays, where it does: no stream beside the log,
    // none whose SEI are the log's records, pictures whose order cannot be
    // read.
    std::string why;
    // A decoder-input stream with HDR10+ SEI lies beside the log.
    bool streamSeen = false;
    // The lines the stream's records are (counted from 0): `first` and the
    // `places` after it, each line's place in the order used; every other
    // line keeps its own. Memory follows the stream's records, not the log.
    uint64_t first = 0;
    std::vector<uint64_t> places;
    uint64_t PlaceOf(uint64_t line) const {
        return line >= first && line - first < places.size() ? places[line - first] : line;
    }
    // "display order (each record's picture from FILE)" or "call order".
    std::string Words() const;
};

// Looks for the decoder-input streams in the log's directory whose HDR10+
// SEI are a run of the log's lines (the last such run: a log appended to
// over several runs ends with the latest) and reads the display order of
// their pictures; the lines outside that run keep their call order around
// it. A failure only when the log cannot be read; a stream that cannot be
// read is passed over, as one whose SEI are not the log's.
Tools::Status FindHdrOrder(const std::string& logPath, Tools::FinalLink link, HdrOrder& out);

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_COMMANDS_HDR_ORDER_H

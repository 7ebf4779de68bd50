// Arbitrary bytes through the Annex B scanner that tells a decoder-input
// stream's codec and counts its access units, fed whole and in pieces cut
// where the input says (a start code or a NAL unit header across two
// reads, as a file read in blocks gives them): the summary must not
// depend on the cuts.
#include <vector>

#include "FuzzInput.h"
#include "formats/AnnexB.h"

using namespace Vendor::Kalvor::Tools;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    // Up to 8 piece lengths of 0..15 bytes, repeated over the stream.
    std::vector<size_t> pieces;
    const uint8_t count = input.Take<uint8_t>() % 9;
    for (uint8_t k = 0; k < count; ++k) {
        pieces.push_back(input.Take<uint8_t>() % 16);
    }
    const std::string stream = input.TakeRest();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(stream.data());

    AnnexBScanner whole;
    whole.Feed(bytes, stream.size());
    whole.Finish();
    AnnexBScanner cut;
    size_t at = 0;
    for (size_t k = 0; at < stream.size(); ++k) {
        const size_t want = pieces.empty() ? 1 : pieces[k % pieces.size()];
        const size_t n = want < stream.size() - at ? want : stream.size() - at;
        cut.Feed(bytes + at, n);  // a piece of 0 bytes included
        at += n;
        if (k > 4 * stream.size() + 16) {
            cut.Feed(bytes + at, stream.size() - at);  // pieces of 0 bytes only
            at = stream.size();
        }
    }
    cut.Finish();
    const StreamSummary a = whole.Summary();
    const StreamSummary b = cut.Summary();
    if (a.codec != b.codec || a.accessUnits != b.accessUnits) {
        __builtin_trap();
    }
    if (a.codec == StreamCodec::kUnknown && a.accessUnits != 0) {
        __builtin_trap();  // no count without a codec
    }
    return 0;
}

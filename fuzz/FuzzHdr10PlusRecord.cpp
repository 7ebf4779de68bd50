// Arbitrary bytes through the HDR10+ record decoder, as the HDR log's lines
// hand them over. A record it accepts is written back field by field from
// the syntax (the writer the tests build records with) and must come out
// as the same bytes: a decoder that skipped, misread or invented a field,
// or took bytes after the record, would not.
#include <vector>

#include "Hdr10PlusWriter.h"
#include "hdr/Hdr10PlusRecord.h"

using namespace Vendor::Kalvor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Tools::Hdr10PlusRecord record;
    Tools::Hdr10PlusFault fault;
    const Tools::Status status = Tools::DecodeHdr10Plus(data, size, record, fault);
    if (status.ok() != (fault.kind == Tools::Hdr10PlusFaultKind::kNone)) {
        __builtin_trap();  // the status and the fault agree
    }
    if (!status.ok()) {
        if (fault.byteOffset > size) {
            __builtin_trap();  // a fault lies inside the bytes, or at their end
        }
        return 0;
    }
    Tools::Hdr10PlusProfile(record);
    const std::vector<uint8_t> written = Testing::WriteHdr10Plus(record);
    if (written != std::vector<uint8_t>(data, data + size)) {
        __builtin_trap();
    }
    return 0;
}

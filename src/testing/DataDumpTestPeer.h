// Reaches the service's private state for the library's own tests and fuzz
// targets, and makes a fresh instance per test or input, so that state such
// as the CRC frame number starts as in a new process.
#ifndef KALVOR_SRC_TESTING_DATA_DUMP_TEST_PEER_H
#define KALVOR_SRC_TESTING_DATA_DUMP_TEST_PEER_H

#include <memory>

#include "DataDump.h"

namespace Vendor {
namespace Kalvor {

class DataDumpTestPeer {
public:
    struct Deleter {
        void operator()(DataDump* dump) const { delete dump; }
    };
    using Instance = std::unique_ptr<DataDump, Deleter>;

    static Instance Create() { return Instance(new DataDump()); }

    static const std::map<MntnDataModuleIdType, MntnDataSaveModule>& Table(const DataDump& d) {
        return d.moduleTable;
    }
    static const std::string& LastParameter(const DataDump& d) { return d.lastParameter; }
    static const std::string& PropertyKey(const DataDump& d) { return d.propertyKey; }
    static uint32_t ImageIndex(const DataDump& d) { return d.imageIndex; }
    static uint32_t CrcFrameIndex(const DataDump& d) { return d.crcFrameIndex; }
    static void SetCrcFrameIndex(DataDump& d, uint32_t value) { d.crcFrameIndex = value; }

    static void GetDumpParameter(DataDump& d) { d.GetDumpParameter(); }
    static void ParseDumpParameter(DataDump& d, const std::string& value,
                                   std::vector<int32_t>& list) {
        d.ParseDumpParameter(value, list);
    }
};

}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_SRC_TESTING_DATA_DUMP_TEST_PEER_H

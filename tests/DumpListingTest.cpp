// The ls table's columns stay aligned whatever a file's size or frame count:
// a column whose entries outgrow its usual width widens for every line of
// the listing, the heading and links included.
#include "dump/commands/DumpListing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "formats/DumpName.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

ListedDump Row(const std::string& name, uint64_t bytes) {
    ListedDump row;
    row.file.name = name;
    row.file.bytes = bytes;
    row.file.isDump = Tools::ParseDumpName(name, row.file.dump);
    row.picture = row.file.dump.width != 0;
    row.bits = row.file.dump.bitDepth;
    row.frames = row.picture ? bytes / 115200 : 0;
    row.whole = !row.picture || bytes % 115200 == 0;
    return row;
}

TEST(DumpListingTest, ColumnsAlignForAnySize) {
    const std::string video = "mntn_usr_video_001_[320x240]_8bit_DECODER_OUTPUT_chan_0.yuv";
    const std::string stream = "mntn_usr_video_000_DECODER_INPUT_chan_0.bin";
    const uint64_t sizes[] = {
        9067,
        4294967295u,                                                 // 2^32 - 1
        999999999999u,                                               // the usual width's widest
        1000000000000u,                                              // a terabyte, 13 digits
        static_cast<uint64_t>(std::numeric_limits<int64_t>::max()),  // the largest file
        std::numeric_limits<uint64_t>::max(),
    };
    for (uint64_t size : sizes) {
        SCOPED_TRACE(size);
        DumpListing listing;
        listing.files = {Row(stream, 9067), Row(video, size)};
        listing.links = {{"planted.yuv", "/etc/passwd"}};
        const ListingWidths widths = ColumnWidths(listing);
        const std::string heading = ListingHeading(widths);
        const std::string lines[] = {ListingLine(listing.files[0], widths),
                                     ListingLine(listing.files[1], widths),
                                     LinkLine(listing.links[0], widths)};
        // Right-aligned columns end where their heading's word ends; the
        // file's name starts under FILE.
        const size_t ends[] = {heading.find("BYTES") + 5, heading.find("FRAMES") + 6,
                               heading.find("CAPTURE") + 7};
        const size_t file = heading.find("FILE");
        for (const std::string& line : lines) {
            for (size_t end : ends) {
                EXPECT_EQ(line[end], ' ') << end << "\n" << heading << line;
                EXPECT_NE(line[end - 1], ' ') << end << "\n" << heading << line;
            }
        }
        const std::string bytes = std::to_string(size);
        EXPECT_EQ(lines[1].substr(ends[0] - bytes.size(), bytes.size()), bytes) << lines[1];
        EXPECT_EQ(lines[0].substr(file), stream + "\n") << heading << lines[0];
        EXPECT_EQ(lines[1].substr(file), video + "\n") << heading << lines[1];
        EXPECT_EQ(lines[2].substr(file), "planted.yuv -> /etc/passwd\n") << heading << lines[2];
        if (bytes.size() <= 12) {
            // Sizes of up to 12 digits keep the table as it has always been.
            EXPECT_EQ(heading.substr(0, ends[0]),
                      "KIND         MODULE PORT              CHAN        SIZE BITS        BYTES")
                << heading;
        }
    }
}

}  // namespace
}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

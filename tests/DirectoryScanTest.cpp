// The scan of a dump directory: regular files with what their names say,
// links shown for what they are.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ProcessSupport.h"
#include "formats/DirectoryScan.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

// Fills a fresh scratch directory with entries of several types, checks which the scan returns as
// files and which as links, then checks the exit code and message for a path that does not exist.
TEST(DirectoryScanTest, RegularFilesWithWhatTheirNamesSay) {
    const std::string dir = Vendor::Kalvor::Testing::FreshScratchPath("directory-scan-");
    // Named like an image dump, so only its type can keep it out of `files`.
    std::filesystem::create_directories(dir + "/mntn_usr_001_img_[4x2]_0001_X.yuv");  // a directory
    Vendor::Kalvor::Testing::WriteFile(dir + "/notes.txt", "abc");
    Vendor::Kalvor::Testing::WriteFile(dir + "/mntn_usr_002_img_[4x2]_0001_DECODER_OUTPUT.yuv",
                                       std::string(12, 'y'));
    // No writer opens this FIFO, so a scan that opened it for blocking reads would hang.
    ASSERT_EQ(mkfifo((dir + "/video_decode_image.crc").c_str(), 0600), 0);
    // The relative target resolves to notes.txt; following the link would make three files.
    std::filesystem::create_symlink("notes.txt", dir + "/video_roi_data.txt");
    std::vector<ScannedFile> files;
    std::vector<Vendor::Kalvor::Tools::ScannedLink> links;
    ASSERT_TRUE(ScanDirectory(dir, files, &links).ok());
    ASSERT_EQ(files.size(), 2u) << "no directory, no FIFO, no link";
    // Checked by index: "mntn" sorts before "notes", though notes.txt was written first.
    EXPECT_EQ(files[0].name, "mntn_usr_002_img_[4x2]_0001_DECODER_OUTPUT.yuv");
    EXPECT_TRUE(files[0].isDump);
    EXPECT_EQ(files[0].dump.kind, DumpKind::kImage);
    EXPECT_EQ(files[0].bytes, 12u);
    // 1.6e18 ns since 1970 is September 2020; a time given in seconds or microseconds would fall
    // far below.
    EXPECT_GT(files[0].modifiedNs, int64_t{1000000000} * 1600000000);
    EXPECT_EQ(files[1].name, "notes.txt");
    EXPECT_FALSE(files[1].isDump);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].name, "video_roi_data.txt");
    EXPECT_EQ(links[0].target, "notes.txt") << "shown for what it is, not read through";

    Status missing = ScanDirectory(dir + "/missing", files);
    EXPECT_EQ(missing.ExitCode(), 1);
    EXPECT_EQ(missing.message(), dir + "/missing: No such file or directory");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

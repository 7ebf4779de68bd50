// The HDR log read a line at a time: the library's lines, text that is no
// list of bytes, a line longer than any record, a last line cut, and a
// second pass that leaves lines appended meanwhile alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ProcessSupport.h"
#include "hdr/HdrLog.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

using Bytes = std::vector<uint8_t>;

class HdrLogTest : public ::testing::Test {
protected:
    void SetUp() override { path_ = Testing::FreshScratchPath("hdr-log-"); }
    void TearDown() override { std::filesystem::remove(path_); }
    std::string path_;
};

TEST_F(HdrLogTest, EachLineItsBytesOrWhatIsWrong) {
    const struct {
        const char* text;
        Bytes bytes;
        bool ended;
        const char* problem;  // empty: a list of bytes
    } cases[] = {
        {"181 0 60 0 1 4 \n", {181, 0, 60, 0, 1, 4}, true, ""},
        {"\n", {}, true, ""},
        {"7 8\n", {7, 8}, true, ""},
        {"1  2 \n", {1, 2}, true, ""},
        {"255 256 1\n", {255}, true, "byte 1 is '256', not a number from 0 to 255"},
        {"1 2x 3\n", {1}, true, "byte 1 is '2x', not a number from 0 to 255"},
        {"0255\n", {}, true, "byte 0 is '0255', not a number from 0 to 255"},
        {"-1\n", {}, true, "byte 0 is '-1', not a number from 0 to 255"},
        {"1\t2\r\n", {}, true, "byte 0 is '1\\t2\\r', not a number from 0 to 255"},
        {"1 123456789012345678901234567890\n",
         {1},
         true,
         "byte 1 is '123456789012345678901234...', not a number from 0 to 255"},
        {"181 0 6", {181, 0, 6}, false, ""},
    };
    for (const auto& c : cases) {
        Testing::WriteFile(path_, c.text);
        HdrLogReader log;
        ASSERT_TRUE(log.Open(path_).ok());
        HdrLogLine line;
        ASSERT_TRUE(log.Next(line)) << c.text;
        EXPECT_EQ(line.number, 1u);
        EXPECT_EQ(line.bytes, c.bytes) << c.text;
        EXPECT_EQ(line.ended, c.ended) << c.text;
        EXPECT_EQ(line.text.message(), c.problem) << c.text;
        EXPECT_FALSE(log.Next(line)) << c.text;
        EXPECT_TRUE(log.status().ok());
    }
}

// A line of a broken writer: its bytes counted, only the first kept.
TEST_F(HdrLogTest, LongLineIsCountedNotKept) {
    std::string text;
    for (int i = 0; i < 100000; ++i) {
        text += "200 ";
    }
    Testing::WriteFile(path_, text + "\n5 \n");
    HdrLogReader log;
    ASSERT_TRUE(log.Open(path_).ok());
    HdrLogLine line;
    ASSERT_TRUE(log.Next(line));
    EXPECT_EQ(line.count, 100000u);
    EXPECT_EQ(line.bytes.size(), kHdrLogKeptBytes);
    ASSERT_TRUE(log.Next(line));
    EXPECT_EQ(line.number, 2u);
    EXPECT_EQ(line.bytes, Bytes{5});
}

TEST_F(HdrLogTest, RewindReadsTheSameLinesAgainAndNoMore) {
    Testing::WriteFile(path_, "1 \n2 \n");
    HdrLogReader log;
    ASSERT_TRUE(log.Open(path_).ok());
    HdrLogLine line;
    while (log.Next(line)) {
    }
    FILE* append = std::fopen(path_.c_str(), "ab");
    ASSERT_NE(append, nullptr);
    std::fputs("3 \n", append);
    std::fclose(append);
    ASSERT_TRUE(log.Rewind().ok());
    std::vector<Bytes> again;
    while (log.Next(line)) {
        again.push_back(line.bytes);
    }
    EXPECT_EQ(again, (std::vector<Bytes>{{1}, {2}}));
    EXPECT_EQ(line.number, 2u);
}

// A FIFO at the log's name is refused, never waited on.
TEST_F(HdrLogTest, WhatCannotBeOpenedIsNamed) {
    HdrLogReader missing;
    EXPECT_EQ(missing.Open(path_ + "-missing").message(),
              path_ + "-missing: No such file or directory");
    const std::string dir = std::filesystem::path(path_).parent_path().string();
    HdrLogReader directory;
    EXPECT_EQ(directory.Open(dir).message(), dir + ": not a regular file (a directory)");
    ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
    HdrLogReader fifo;
    EXPECT_EQ(fifo.Open(path_).message(), path_ + ": not a regular file (a FIFO)");
}

}  // namespace
}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

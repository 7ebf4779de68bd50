// Each message carries the source line of its logging statement, and the
// line is the same whichever compiler built the library: GCC and Clang
// number a statement spread over several lines differently, so every
// logging statement is one line, and this test finds that line in the
// source and compares it with what the message says.
#include <fstream>
#include <regex>

#include "DumpFileWriter.h"
#include "TestSupport.h"

namespace Vendor {
namespace Kalvor {
namespace Testing {
namespace {

std::vector<std::string> SourceLines(const std::string& file) {
    std::ifstream in(std::string(KALVOR_SOURCE_DIR) + "/src/" + file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The 1-based number of the first line of `file` that holds `text`.
std::string LineOf(const std::string& file, const std::string& text) {
    std::vector<std::string> lines = SourceLines(file);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(text) != std::string::npos) {
            return std::to_string(i + 1);
        }
    }
    ADD_FAILURE() << text << " not found in " << file;
    return "";
}

class LogLineNumberTest : public DumpTest {};

TEST_F(LogLineNumberTest, MessagesCarryTheLineOfTheirStatement) {
    SaveFrameDataParameter parameter;
    dump_->SaveFrameData(nullptr, "DECODER_INPUT", parameter);
    SetSwitch("nothing armed");
    parameter.size = 1;
    dump_->SaveFrameData("x", "DECODER_INPUT", parameter);
    SetSwitch("setsave,1,2,1");
    dump_->SaveFrameData("x", "DECODER_INPUT", parameter);
    Vendor::Kalvor::SaveDataToFile((dir_->path() + "/no/such/file").c_str(), "x", 1,
                                   Vendor::Kalvor::WRITE_MODE_APPEND);
    auto logs = TestPlatform::Logs();
    ASSERT_EQ(logs.size(), 4u);
    const std::string check =
        LineOf("DataDump.cpp", "CHECK_AND_RETURN(buffer == nullptr || parameter.size == 0);");
    EXPECT_EQ(logs[0].args[1], check);
    EXPECT_EQ(logs[0].args[3], check) << "the check form names the line twice";
    EXPECT_EQ(logs[1].args[1], LineOf("DumpSwitch.cpp", "DUMP_LOGE(KALVOR_MSG_INVALID_PARAM"));
    EXPECT_EQ(logs[2].args[1], LineOf("DumpSwitch.cpp", "DUMP_LOGI(KALVOR_MSG_ONE_MODULE"));
    EXPECT_EQ(logs[3].args[1], LineOf("DumpFileWriter.cpp", "DUMP_LOGE(KALVOR_MSG_FOPEN_FAILED"));
}

// The rule the line numbers rest on: no logging statement spans lines.
TEST(LogStatementTest, EveryLoggingStatementIsOneLine) {
    const std::regex statement(R"(\b(DUMP_LOG[EI]?|CHECK_AND_RETURN)\()");
    for (const char* file : {"DataDump.cpp", "DumpFileWriter.cpp", "DumpSwitch.cpp"}) {
        std::vector<std::string> lines = SourceLines(file);
        ASSERT_FALSE(lines.empty()) << file;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (std::regex_search(lines[i], statement)) {
                EXPECT_NE(lines[i].find(");"), std::string::npos)
                    << file << ":" << i + 1 << " spans lines: " << lines[i];
            }
        }
    }
}

}  // namespace
}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor

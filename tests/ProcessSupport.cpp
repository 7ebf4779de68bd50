#include "ProcessSupport.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace KalvorTest {

CommandResult RunCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        result.output.append(buffer, n);
    }
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

struct rlimit NoDescriptorLeft(const struct rlimit& current) {
    int lowest = dup(0);
    if (lowest >= 0) {
        close(lowest);
    }
    struct rlimit tight = current;
    tight.rlim_cur = static_cast<rlim_t>(lowest < 0 ? 0 : lowest);
    return tight;
}

std::string FreshScratchPath(const std::string& prefix) {
    std::string path = ::testing::TempDir() + prefix +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    return path;
}

}  // namespace KalvorTest

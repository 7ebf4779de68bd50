// A process that exits while its codec threads still call the library: the
// exit handlers run under them, and the process must still end normally.
#include <gtest/gtest.h>

#include <filesystem>

#include "ProcessSupport.h"

namespace Vendor {
namespace Kalvor {
namespace Testing {
namespace {

TEST(ExitTest, ThreadsDumpingWhileTheProcessExits) {
    const std::string scratch = FreshScratchPath("exit");
    const std::string dump = scratch + "/dump";
    std::filesystem::create_directories(dump);
    // Exit at different points of the threads' work.
    for (int run = 0; run < 10; ++run) {
        CommandResult result =
            RunCommand("KALVOR_PARAM_DIR='" + scratch + "/param' KALVOR_DUMP_DIR='" + dump +
                       "' KALVOR_LOG_LEVEL=F timeout -s KILL 60 " KALVOR_EXIT_PROGRAM " '" +
                       scratch + "/param' " + std::to_string(5 + run * 3));
        EXPECT_EQ(result.status, 0) << "run " << run << ":\n" << result.output;
    }
    std::filesystem::remove_all(scratch);
}

}  // namespace
}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor

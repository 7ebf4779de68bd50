// A codec killed between an image's write and its rename leaves the image's
// temporary in the dump directory: kalvor-dump ls names it with that
// process, says it no longer runs and gives its bytes, from the name the
// library gave it.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "DumpFileWriter.h"
#include "TestSupport.h"
#include "WriteHooks.h"

namespace Vendor {
namespace Kalvor {
namespace Testing {
namespace {

int killed[2] = {-1, -1};

// Says that the write is about to be made, and waits to be killed.
bool WaitToBeKilled(const char*) {
    (void)!write(killed[1], "k", 1);
    for (;;) {
        pause();
    }
}

TEST(CrashTemporaryTest, LsNamesTheTemporaryOfAKilledWriter) {
    TempDir dir;
    const std::string image = dir.File("mntn_usr_001_img_[4x2]_0001_DECODER_OUTPUT.yuv");
    const std::string pixels(12, 'p');
    ASSERT_EQ(pipe(killed), 0);
    pid_t writer = fork();
    if (writer == 0) {
        SetBeforeWriteHook(WaitToBeKilled);
        SaveDataToFile(image.c_str(), pixels.data(), static_cast<uint32_t>(pixels.size()),
                       WRITE_MODE_OVERWRITE);
        _exit(0);
    }
    ASSERT_GT(writer, 0);
    char byte;
    ASSERT_EQ(read(killed[0], &byte, 1), 1);
    ASSERT_EQ(kill(writer, SIGKILL), 0);
    (void)WaitForChild(writer);
    close(killed[0]);
    close(killed[1]);

    const std::vector<std::string> names = ListDir(dir.path());
    ASSERT_EQ(names.size(), 1u) << "only the temporary";
    const std::string temporary = names[0];
    EXPECT_EQ(temporary.rfind(".kalvordfx-" + std::to_string(writer) + "-", 0), 0u) << temporary;
    const CommandResult listed =
        RunCommand(std::string(KALVOR_DUMP_TOOL) + " ls '" + dir.path() + "'");
    ASSERT_EQ(listed.status, 0) << listed.output;
    EXPECT_NE(listed.output.find(temporary + ": a temporary of process " + std::to_string(writer) +
                                 ", 0 bytes; the process no longer runs"),
              std::string::npos)
        << listed.output;
}

}  // namespace
}  // namespace Testing
}  // namespace Kalvor
}  // namespace Vendor

#include "DumpFileWriter.h"

#include <cstdio>
#include <map>

#include "DumpLog.h"

namespace Vendor {
namespace Kalvor {

void SaveDataToFile(const char* path, const void* data, uint32_t length, DumpFileWriteMode mode) {
    static const std::map<DumpFileWriteMode, const char*> modeTable = {
        {WRITE_MODE_OVERWRITE, "wb"},
        {WRITE_MODE_APPEND, "a+"},
    };
    auto row = modeTable.find(mode);
    if (row == modeTable.end()) {
        DUMP_LOGE("dump mode error: %{public}d", static_cast<int32_t>(mode));
        return;
    }
    FILE* file = std::fopen(path, row->second);
    if (file == nullptr) {
        DUMP_LOGE("fopen file: %{public}s failed", path);
        return;
    }
    // Unbuffered, the one fwrite is one write(2): a full disk shows here as a
    // short count instead of vanishing in the buffer's flush at fclose, and an
    // append is never split in two and interleaved with another writer's.
    (void)std::setvbuf(file, nullptr, _IONBF, 0);
    size_t written = std::fwrite(data, 1, length, file);
    bool complete = written == length;
    if (!complete) {
        DUMP_LOGE("fwrite file: %{public}s [write: %{public}d, size; %{public}u]", path,
                  static_cast<int32_t>(written), length);
    }
    if (std::fclose(file) != 0 && complete) {
        DUMP_LOGE("fclose file: %{public}s failed", path);
    }
}

}  // namespace Kalvor
}  // namespace Vendor

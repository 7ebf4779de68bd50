// Arbitrary store files through the host parameter store's reader: as they
// come, and laid over a valid store so that the slots get explored too.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "FuzzInput.h"
#include "ParamStore.h"

using namespace Vendor::Kalvor::HostPlatform;

namespace {

const std::string& Dir() {
    static const std::string dir = [] {
        std::string path = std::filesystem::temp_directory_path().string() + "/kalvor-fuzz-store-" +
                           std::to_string(getpid());
        std::filesystem::remove_all(path);
        SetParameter(path, "vendor.video.mntn", "setsave,0,1,30,1");  // makes a valid store
        return path;
    }();
    return dir;
}

std::string ValidStore() {
    static const std::string bytes = [] {
        std::string path = StorePath(Dir());
        std::string content(static_cast<size_t>(std::filesystem::file_size(path)), '\0');
        int fd = open(path.c_str(), O_RDONLY);
        (void)!read(fd, &content[0], content.size());
        close(fd);
        return content;
    }();
    return bytes;
}

// The header's first 24 bytes (magic, version, geometry) stay, so that the
// reader goes on to the counters and slots.
constexpr size_t kKeptHeader = 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const bool overlay = input.Take<uint8_t>() % 2 == 1;
    const std::string name = input.TakeString(120);
    std::string content = input.TakeRest();
    if (overlay) {
        std::string store = ValidStore();
        size_t n = content.size() < store.size() - kKeptHeader ? content.size()
                                                               : store.size() - kKeptHeader;
        store.replace(kKeptHeader, n, content, 0, n);
        content = store;
    }
    const std::string path = Dir() + "/fuzzed.store";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        return 0;
    }
    (void)!write(fd, content.data(), content.size());
    close(fd);

    StoreReader reader;
    std::string detail;
    reader.Open(path, &detail);
    char value[kMaxParameterValueLength];
    size_t length = 0;
    uint32_t hint = static_cast<uint32_t>(size);
    reader.Read(name.data(), name.size(), value, &length, &hint);
    reader.Read("vendor.video.mntn", 17, value, &length);
    reader.ForEach([](const std::string& n, const std::string& v) {
        if (n.size() > kMaxParameterNameLength || v.size() > kMaxParameterValueLength) {
            __builtin_trap();  // the reader must never hand out more than the limits
        }
    });
    reader.ChangeCounter();
    return 0;
}

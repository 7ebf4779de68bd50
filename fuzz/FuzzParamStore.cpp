// Arbitrary store images through the host parameter store's format, in
// memory as a process meets them once the file checks passed: as they come,
// and laid over a valid store so that the slots get explored too. The header
// is checked as the reader checks it; an image it accepts is read, copied
// slot by slot into a process's own copy, and set and unset into, as the
// reader, the per-process cache and the setters do.
#include <string>

#include "FuzzInput.h"
#include "StoreFormat.h"
#include "StoreImage.h"

using namespace Vendor::Kalvor::Host;

namespace {

std::string ValidStore() {
    static const std::string bytes = [] {
        std::string image(kStoreFileSize, '\0');
        unsigned char* base = reinterpret_cast<unsigned char*>(&image[0]);
        FormatStoreImage(base);
        SetInImage(base, kDumpSwitchName, "setsave,0,1,30,1");
        return image;
    }();
    return bytes;
}

// The header's first 24 bytes (magic, version, geometry) stay, so that the
// reader goes on to the counters and slots.
constexpr size_t kKeptHeader = 24;

void CheckLimits(const StoreView& view) {
    view.ForEach([](const std::string& n, const std::string& v) {
        if (n.size() > kMaxParameterNameLength || v.size() > kMaxParameterValueLength) {
            __builtin_trap();  // the reader must never hand out more than the limits
        }
    });
}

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
    const char* what = "";
    const size_t headerBytes = content.size() < 64 ? content.size() : 64;
    if (CheckStoreHeader(reinterpret_cast<const unsigned char*>(content.data()), headerBytes,
                         content.size(), &what) != StoreStatus::kOk) {
        return 0;
    }
    unsigned char* base = reinterpret_cast<unsigned char*>(&content[0]);
    StoreView view;
    view.View(base);
    char value[kMaxParameterValueLength];
    size_t length = 0;
    uint32_t hint = static_cast<uint32_t>(size);
    view.Read(name.data(), name.size(), value, &length, &hint);
    view.Read(kDumpSwitchName, sizeof(kDumpSwitchName) - 1, value, &length);
    CheckLimits(view);
    view.ChangeCounter();

    std::string copy(kStoreFileSize, '\0');
    unsigned char* copyBase = reinterpret_cast<unsigned char*>(&copy[0]);
    FormatStoreImage(copyBase);
    RefillStoreImage(copyBase, view, size % 2 == 0);
    StoreView copied;
    copied.View(copyBase);
    CheckLimits(copied);

    if (IsValidParameterName(name)) {
        SetInImage(base, name, "value");
        UnsetInImage(base, name);
        CheckLimits(view);
    }
    return 0;
}

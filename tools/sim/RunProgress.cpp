/*
 * Counts the pictures of a run and redraws one status line in place on a terminal. Picture() adds
 * to an atomic counter on the calling thread, and Look() runs under lookLock_ at most about four
 * times a second, apart from the run's last picture and Finish(). A look reads the switch, turns
 * its text into a SwitchEffect through EffectOf(), records in armedRun_ whether a dump point of
 * the run is armed, and then draws if asked to.
 */
#include "sim/RunProgress.h"

#include <utility>
#include <vector>

#include "CommonUtils.h"
#include "SwitchText.h"
#include "cli/LibraryNames.h"
#include "sim/Pacing.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {
namespace {

constexpr double kLookSeconds = 0.25;

bool IsRunModule(int32_t module, const DumpModules& modules) {
    return module == modules.decoderInput || module == modules.decoderOutput ||
           module == modules.encoderInput;
}

}  // namespace

// Two modules and one take different wording. For a run on modules 0, 1 and 2, module 7 alone with
// 30 frames gives "switch: module 7 armed (30 frames), no dump point of this run".
SwitchEffect EffectOf(const std::string& switchText, const DumpModules& modules) {
    std::vector<int32_t> integers;
    SwitchEffect effect;
    SwitchArming arming;
    if (ReadSwitchText(switchText, integers) == SwitchTextReading::READ) {
        arming = ArmingOf(integers);
    }
    // Modules named with a frame count below 1 count as off too, and armsRun keeps its false.
    if (arming.modules == 0 || arming.frameCount < 1) {
        effect.text = "switch: off";
        return effect;
    }
    std::string list = std::to_string(arming.module[0]);
    effect.armsRun = IsRunModule(arming.module[0], modules);
    if (arming.modules == 2) {
        list += "," + std::to_string(arming.module[1]);
        // One of the two modules belonging to the run is enough.
        effect.armsRun = effect.armsRun || IsRunModule(arming.module[1], modules);
    }
    effect.text = std::string("switch: module") + (arming.modules == 2 ? "s " : " ") + list +
                  " armed (" + std::to_string(arming.frameCount) + " frames" +
                  (arming.modules == 2 ? " each" : "") + ")" +
                  (effect.armsRun ? "" : ", no dump point of this run");
    return effect;
}

// The unit is chosen before rounding: 1536 gives "1.5 KiB", while 1048575, one byte short of a
// MiB, gives "1024.0 KiB".
std::string HumanBytes(uint64_t bytes) {
    char text[32];
    if (bytes >= (1u << 20)) {
        std::snprintf(text, sizeof(text), "%.1f MiB", static_cast<double>(bytes) / (1u << 20));
    } else if (bytes >= 1024) {
        std::snprintf(text, sizeof(text), "%.1f KiB", static_cast<double>(bytes) / 1024);
    } else {
        std::snprintf(text, sizeof(text), "%llu B", static_cast<unsigned long long>(bytes));
    }
    return text;
}

// `before` is kept by reference, so the caller's object must outlive this one.
RunProgress::RunProgress(FILE* out, bool show, const DumpModules& modules, LibraryCalls calls,
                         std::string dumpDir, const DumpFiles& before, uint64_t total)
    : out_(out),
      show_(show),
      modules_(modules),
      calls_(calls),
      dumpDir_(std::move(dumpDir)),
      before_(before),
      total_(total),
      start_(Now()) {
    std::lock_guard<std::mutex> hold(lookLock_);
    Look(0, start_, false);
    // Look() has just put the next look a quarter of a second off, so this must come after it.
    nextLook_ = start_;  // the first picture draws the line
}

// A channel that finds the lock taken goes on without drawing. Its picture is already counted and
// shows in a later line.
void RunProgress::Picture() {
    const uint64_t pictures = pictures_.fetch_add(1) + 1;
    const double now = Now();
    std::unique_lock<std::mutex> hold(lookLock_, std::try_to_lock);
    if (hold.owns_lock() && (now >= nextLook_ || pictures == total_)) {
        Look(pictures, now, true);
    }
}

void RunProgress::Finish() {
    std::lock_guard<std::mutex> hold(lookLock_);
    if (show_) {
        Look(pictures_.load(), Now(), true);
        if (drawn_) {
            std::fprintf(out_, "\n");
            std::fflush(out_);
        }
    }
}

// Reads the switch (the same cached read the library makes on every frame,
// the text parsed only when it changed) and draws the line.
void RunProgress::Look(uint64_t pictures, double now, bool draw) {
    // Undrawn looks move the deadline too.
    nextLook_ = now + kLookSeconds;
    // Without the library the switch is never read, so armedRun_ stays false.
    if (calls_ == LibraryCalls::kLeftOut) {
        effect_.text = "library left out (--no-dump)";
    } else if (std::string text = CommonUtils::GetPropertyValue(Tools::kSwitchName, std::string());
               effect_.text.empty() || text != lastText_) {
        // The first look always gets here, because effect_ has no text yet.
        effect_ = EffectOf(text, modules_);
        lastText_ = std::move(text);
    }
    // Set but never cleared, so switching off in mid-run does not undo it. It comes before the
    // return below, so that quiet runs record it too.
    if (effect_.armsRun) {
        armedRun_.store(true);
    }
    if (!show_ || !draw) {
        return;
    }
    const double elapsed = now - start_;
    const std::string count =
        std::to_string(pictures) + (total_ != 0 ? "/" + std::to_string(total_) : std::string());
    // A rate over the first moments says nothing.
    char rate[32] = "- fps";
    if (elapsed >= kLookSeconds) {
        std::snprintf(rate, sizeof(rate), "%.1f fps", static_cast<double>(pictures) / elapsed);
    }
    // The carriage return and the erase sequence replace the old line, so a shorter one leaves no
    // remains. The byte figure comes from scanning the dump directory anew for each line drawn.
    std::fprintf(out_, "\r\033[Kframe %s  %s  %s dumped  %s", count.c_str(), rate,
                 HumanBytes(BytesAdded(before_, ScanDumps(dumpDir_))).c_str(),
                 effect_.text.c_str());
    // The line has no newline at its end, so a buffered stream could hold it back without this.
    std::fflush(out_);
    drawn_ = true;
}

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

// What a run has done so far, shared by its channels: the progress line on a
// terminal (pictures, rate, bytes dumped, what the switch does now), and
// whether the switch ever armed a dump point of the run, which tells a run
// whose every write failed from one that was never asked to dump.
#ifndef KALVOR_TOOLS_SIM_RUN_PROGRESS_H
#define KALVOR_TOOLS_SIM_RUN_PROGRESS_H

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "sim/DumpPoints.h"
#include "sim/DumpSummary.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {

// What vendor.video.mntn's text arms, read as the library reads it: "switch:
// off", "switch: modules 0,1 armed (30 frames each)"; `armsRun` when it arms
// a module of `modules` for a frame or more.
struct SwitchEffect {
    std::string text;
    bool armsRun = false;
};
SwitchEffect EffectOf(const std::string& switchText, const DumpModules& modules);

// "12.3 MiB", "4.0 KiB", "17 B".
std::string HumanBytes(uint64_t bytes);

class RunProgress {
public:
    // `out` gets the line when `show` (a terminal, not --quiet); `total` is
    // the pictures the run plays, 0 where unknown. The switch is looked at
    // before the first picture, then with each line, unless the run leaves
    // the library out (`calls`), when what it says does not matter.
    RunProgress(FILE* out, bool show, const DumpModules& modules, LibraryCalls calls,
                std::string dumpDir, const DumpFiles& before, uint64_t total);

    // After each picture of any channel; from any thread.
    void Picture();
    // Ends the line, with the last figures.
    void Finish();
    // Whether the switch armed one of the run's dump points at any look.
    bool SwitchArmedRun() const { return armedRun_.load(); }

private:
    // Reads the switch, and draws the line where `draw` and shown.
    void Look(uint64_t pictures, double now, bool draw);

    FILE* out_;
    const bool show_;
    const DumpModules modules_;
    const LibraryCalls calls_;
    const std::string dumpDir_;
    const DumpFiles& before_;
    const uint64_t total_;
    const double start_;
    std::atomic<uint64_t> pictures_{0};
    std::atomic<bool> armedRun_{false};
    std::mutex lookLock_;  // one channel looks and draws at a time
    double nextLook_ = 0;
    std::string lastText_;
    SwitchEffect effect_;
    bool drawn_ = false;
};

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_SIM_RUN_PROGRESS_H

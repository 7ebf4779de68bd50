#include "sim/PatternHdr10Plus.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {
namespace {

// A scene as a grade leaves it: its brightest component values, its
// average and percentiles (codes of 1/100000 of 10000 cd/m2), and how it
// moves over its pictures (percent of its values per picture, signed).
struct Scene {
    uint32_t maxscl[3];
    uint32_t average;
    uint32_t percentiles[9];
    int drift;
};

// A dim interior, a sunlit exterior fading in, a night scene, a bright
// sky darkening.
const Scene kScenes[] = {
    {{8000, 7600, 6900}, 420, {4, 30, 60, 140, 300, 520, 900, 1500, 4200}, 0},
    {{52000, 48000, 41000}, 3100, {20, 180, 400, 1100, 2600, 4300, 7200, 11000, 30000}, 2},
    {{2600, 2400, 3100}, 90, {1, 6, 12, 30, 70, 130, 260, 480, 1500}, 1},
    {{70000, 68000, 76000}, 5200, {60, 400, 900, 2300, 4800, 7600, 12000, 19000, 52000}, -2},
};
const uint8_t kPercentages[9] = {1, 5, 10, 25, 50, 75, 90, 95, 99};

uint32_t Moved(uint32_t value, int drift, uint64_t step) {
    const int64_t percent = 100 + static_cast<int64_t>(drift) * static_cast<int64_t>(step);
    const int64_t moved = static_cast<int64_t>(value) * percent / 100;
    return static_cast<uint32_t>(moved < 0 ? 0 : moved > 131071 ? 131071 : moved);
}

}  // namespace

Tools::Hdr10PlusRecord PatternHdr10Plus(uint64_t index) {
    const uint64_t count = sizeof(kScenes) / sizeof(kScenes[0]);
    const Scene& scene = kScenes[(index / kPatternSceneLength) % count];
    const uint64_t step = index % kPatternSceneLength;
    Tools::Hdr10PlusRecord record;
    record.applicationVersion = 1;
    record.targetedSystemDisplayMaximumLuminance = 1000;
    Tools::Hdr10PlusWindow window;
    for (int c = 0; c < 3; ++c) {
        window.maxscl[c] = Moved(scene.maxscl[c], scene.drift, step);
    }
    window.averageMaxrgb = Moved(scene.average, scene.drift, step);
    for (int i = 0; i < 9; ++i) {
        window.distribution.push_back(
            {kPercentages[i], Moved(scene.percentiles[i], scene.drift, step)});
    }
    window.fractionBrightPixels = 0;
    window.toneMapping = true;
    // A brighter scene gets a lower knee: more of it is compressed.
    window.kneePointX = static_cast<uint16_t>(scene.maxscl[0] > 40000 ? 200 : 600);
    window.kneePointY = static_cast<uint16_t>(scene.maxscl[0] > 40000 ? 400 : 900);
    window.bezierCurveAnchors = {102, 205, 307, 410, 512, 614, 717, 819, 922};
    record.windows = {window};
    return record;
}

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

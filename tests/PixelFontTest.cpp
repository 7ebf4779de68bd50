// The captions' pixel font: every character a dump name or a number holds
// has a glyph of its own, small letters apart from capitals, and a
// character the font lacks keeps its place as a box.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "dump/checks/PixelFont.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

// The pixels of `text` drawn alone at scale 1.
std::vector<uint8_t> Drawn(const std::string& text) {
    const uint32_t width = TextWidth(text, 1);
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * kGlyphHeight * 3, 0);
    const uint8_t white[3] = {255, 255, 255};
    DrawText(rgb, width, kGlyphHeight, 0, 0, 1, text, white, width);
    return rgb;
}

TEST(PixelFontTest, EveryCharacterOfANameHasAGlyphOfItsOwn) {
    const std::string characters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,:-_()[]/=+%";
    const std::vector<uint8_t> box = Drawn("\x01");
    std::map<std::vector<uint8_t>, char> seen;
    for (char c : characters) {
        const std::vector<uint8_t> glyph = Drawn(std::string(1, c));
        EXPECT_NE(glyph, box) << "'" << c << "' is drawn as the box of a missing glyph";
        auto [at, added] = seen.emplace(glyph, c);
        EXPECT_TRUE(added) << "'" << c << "' is drawn as '" << at->second << "'";
    }
    // A caption shows a dump's name as it is, not in capitals.
    EXPECT_NE(Drawn("mntn_usr_video_001"), Drawn("MNTN_USR_VIDEO_001"));
    EXPECT_EQ(Drawn("\x01").size(), Drawn("a").size()) << "a missing glyph keeps its width";
}

}  // namespace
}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

/*
 * Compares two frames sample by sample and gathers the differences into a map of blocks.
 * DiffFrames sizes the map, stops early when ComparePlanes finds the frames identical, and
 * otherwise reads both through LumaAt and ChromaAt, which hide each frame's sample size and chroma
 * layout. The text functions render the resulting plane bits, whose values must keep to the order
 * of the names in PlanesText.
 */
#include "dump/triage/FrameDiff.h"

#include <cstdlib>

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

// Two-byte samples are read low byte first, then shifted down to their plain value: bytes 0x40
// 0x80 with a shift of 6 give 0x8040 >> 6 = 513.
uint32_t Word(const uint8_t* at, const FramePlanes& planes) {
    const uint32_t word = planes.bytes == 1 ? at[0] : at[0] | uint32_t{at[1]} << 8;
    return word >> planes.shift;
}

uint32_t LumaAt(const FramePlanes& planes, uint64_t index) {
    return Word(planes.y + index * planes.bytes, planes);
}

// Chroma sample `index` of plane U (0) or V (1).
uint32_t ChromaAt(const FramePlanes& planes, int plane, uint64_t index) {
    // U and V alternate from planes.u on, so sample 3 of V is value 2 * 3 + 1 = 7 there.
    if (planes.interleaved) {
        return Word(planes.u + (2 * index + static_cast<uint64_t>(plane)) * planes.bytes, planes);
    }
    return Word((plane == 0 ? planes.u : planes.v) + index * planes.bytes, planes);
}

}  // namespace

FrameDiff DiffFrames(const FramePlanes& a, const FramePlanes& b, const Tools::Picture420& picture) {
    FrameDiff diff;
    diff.psnr = ComparePlanes(a, b);
    const uint32_t width = picture.width();
    const uint32_t height = picture.height();
    // Rounded up so that a partial block at the edge has its place: a height of 1080 gives 1095 /
    // 16 = 68 rows.
    diff.blocksWide = (width + kBlockSide - 1) / kBlockSide;
    diff.blocksHigh = (height + kBlockSide - 1) / kBlockSide;
    diff.blocks.assign(static_cast<size_t>(diff.blocksWide) * diff.blocksHigh, 0);
    if (diff.psnr.Identical()) {
        return diff;
    }
    auto mark = [&](uint32_t x, uint32_t y, uint8_t bit, uint32_t difference) {
        diff.blocks[static_cast<size_t>(y / kBlockSide) * diff.blocksWide + x / kBlockSide] |= bit;
        diff.planes |= bit;
        diff.maxDifference = difference > diff.maxDifference ? difference : diff.maxDifference;
    };
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint64_t index = uint64_t{y} * width + x;
            const uint32_t p = LumaAt(a, index);
            const uint32_t q = LumaAt(b, index);
            if (p != q) {
                mark(x, y, kLumaDiffers, p > q ? p - q : q - p);
            }
        }
    }
    const uint32_t chromaWidth = picture.chromaWidth();
    for (uint32_t y = 0; y < picture.chromaHeight(); ++y) {
        for (uint32_t x = 0; x < chromaWidth; ++x) {
            const uint64_t index = uint64_t{y} * chromaWidth + x;
            for (int plane = 0; plane < 2; ++plane) {
                const uint32_t p = ChromaAt(a, plane, index);
                const uint32_t q = ChromaAt(b, plane, index);
                if (p != q) {
                    // Doubling a chroma position finds the luma block it lies on: chroma column 9
                    // becomes 18, in block column 1.
                    mark(2 * x, 2 * y, plane == 0 ? kUDiffers : kVDiffers, p > q ? p - q : q - p);
                }
            }
        }
    }
    for (uint8_t block : diff.blocks) {
        // Counted after both passes, so a block that differs in several planes counts once.
        diff.badBlocks += block != 0 ? 1 : 0;
    }
    return diff;
}

std::string BlockMapText(const FrameDiff& diff) {
    std::string text;
    for (uint32_t y = 0; y < diff.blocksHigh; ++y) {
        for (uint32_t x = 0; x < diff.blocksWide; ++x) {
            const uint8_t block = diff.blocks[static_cast<size_t>(y) * diff.blocksWide + x];
            text += block == 0 ? '.' : (block & kLumaDiffers) != 0 ? 'Y' : 'C';
        }
        text += '\n';
    }
    return text;
}

std::string PlanesText(uint8_t planes) {
    std::string text;
    const char* names[] = {"Y", "U", "V"};
    for (int plane = 0; plane < 3; ++plane) {
        if ((planes & (1 << plane)) != 0) {
            text += (text.empty() ? "" : ",") + std::string(names[plane]);
        }
    }
    return text;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

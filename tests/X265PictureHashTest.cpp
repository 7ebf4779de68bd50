// What x265 (ffmpeg's libx265) writes in its decoded picture hash SEI
// messages, set against our own hashes of ffmpeg's decode of the same
// stream before its conformance window crops it: the evidence on which
// triage weighs luma alone where a CRC stream's chroma disagrees on every
// frame.
//
// Found with x265 3.5, and pinned here over sizes (cropped or not), 8 and
// 10 bits and the three hash types:
// - MD5 and checksum hashes are ours in every plane, so the plane order,
//   the chroma planes' size, the samples' byte order above 8 bits and the
//   checksum's mask are read and computed as x265 does.
// - CRCs are ours in luma, and in chroma only where the picture is one row
//   of coding tree blocks tall. Taller, x265's chroma CRC is the CRC of the
//   last row of blocks alone (its chroma rows, from 0xffff), whatever the
//   content above: x265 starts the chroma CRC anew at each row of blocks.
//   The CRC itself (polynomial, initial value, bit order, the 16 bits that
//   flush it) is the one x265 uses, as its luma and one-row chroma show.
// Should a later x265 hash whole chroma planes, the CRC cases fail here and
// the luma-only weighing of CRC streams in triage no longer serves it.
//
// The hashes' order too is set against ffmpeg's output order here, where a
// stream's order counts start anew after an end of sequence.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "NalText.h"
#include "ToolTest.h"
#include "cli/InputFile.h"
#include "formats/NalUnits.h"
#include "formats/PictureHash.h"
#include "formats/StreamPictureHashes.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

using Testing::CommandResult;
using Testing::RunCommand;

class X265PictureHashTest : public Testing::ToolTest {
protected:
    X265PictureHashTest() : ToolTest("x265-hash-", false) {}
    void SetUp() override {
        if (!RequireFfmpeg()) {
            return;
        }
        if (RunCommand("ffmpeg -hide_banner -encoders | grep -q libx265").status != 0) {
            GTEST_SKIP() << "ffmpeg has no libx265 to make the hashed streams";
        }
        ToolTest::SetUp();
    }
};

struct Size {
    uint32_t width;
    uint32_t height;
    uint32_t ctu;  // luma rows of a row of coding tree blocks
    uint32_t codedWidth;
    uint32_t codedHeight;
};

// The chroma rows of a 4:2:0 picture's last row of coding tree blocks.
uint32_t LastBlockRowChromaRows(const Size& size) {
    const uint32_t chromaHeight = size.codedHeight / 2;
    const uint32_t blockRows = size.ctu / 2;
    return chromaHeight - (chromaHeight - 1) / blockRows * blockRows;
}

TEST_F(X265PictureHashTest, HashesAreOursButChromaCrcsCoverTheLastRowOfBlocks) {
    const Size sizes[] = {
        {320, 240, 32, 320, 240},      // the last row of blocks half full
        {322, 242, 32, 336, 256},      // cropped in both directions
        {1920, 1080, 32, 1920, 1088},  // 1080 rows coded as 1088
        {320, 240, 64, 320, 240},      // another block size, another row count
        {128, 64, 64, 128, 64},        // one row of blocks: x265's chroma CRC is whole
    };
    const struct {
        uint32_t depth;
        const char* format;
    } depths[] = {{8, "yuv420p"}, {10, "yuv420p10le"}};
    const PictureHashKind kinds[] = {PictureHashKind::kMd5, PictureHashKind::kCrc,
                                     PictureHashKind::kChecksum};
    constexpr uint32_t kFrames = 2;
    for (const Size& size : sizes) {
        for (const auto& depth : depths) {
            for (PictureHashKind kind : kinds) {
                const std::string name =
                    std::to_string(size.width) + "x" + std::to_string(size.height) + " ctu " +
                    std::to_string(size.ctu) + " " + depth.format + " " + HashKindName(kind);
                SCOPED_TRACE(name);
                const std::string stream = File("hashed.hevc");
                const std::string decoded = File("decoded.yuv");
                // No B-frames: the stream's order is its output order. A
                // moving source, so that every chroma row differs between
                // the frames.
                CommandResult made = RunCommand(
                    "ffmpeg -v error -y -f lavfi -i testsrc2=size=" + std::to_string(size.width) +
                    "x" + std::to_string(size.height) + ":rate=25 -frames:v " +
                    std::to_string(kFrames) + " -c:v libx265 -preset ultrafast -pix_fmt " +
                    depth.format +
                    " -x265-params log-level=error:bframes=0:ctu=" + std::to_string(size.ctu) +
                    ":hash=" + std::to_string(static_cast<int>(kind) + 1) + " '" + stream + "'");
                ASSERT_EQ(made.status, 0) << made.output;
                // The decoded pictures as the hashes cover them: uncropped.
                CommandResult decode =
                    RunCommand("ffmpeg -v error -y -apply_cropping 0 -i '" + stream +
                               "' -f rawvideo -pix_fmt " + depth.format + " '" + decoded + "'");
                ASSERT_EQ(decode.status, 0) << decode.output;

                StreamPictureHashes hashes;
                FileIdentity identity;
                ASSERT_TRUE(ReadNalUnits(stream, FinalLink::kRefuse, identity,
                                         [&](const uint8_t* nal, size_t length) {
                                             hashes.Unit(nal, length);
                                         })
                                .ok());
                const HashedGeometry& geometry = hashes.Geometry();
                ASSERT_TRUE(geometry.known);
                EXPECT_EQ(geometry.codedWidth, size.codedWidth);
                EXPECT_EQ(geometry.codedHeight, size.codedHeight);
                EXPECT_EQ(geometry.width, size.width & ~1u);
                EXPECT_EQ(geometry.height, size.height & ~1u);
                EXPECT_EQ(geometry.bitDepthLuma, depth.depth);
                EXPECT_EQ(geometry.bitDepthChroma, depth.depth);

                const uint32_t bytes = depth.depth > 8 ? 2 : 1;
                const uint64_t lumaBytes = uint64_t{size.codedWidth} * size.codedHeight * bytes;
                const uint32_t chromaWidth = size.codedWidth / 2;
                const uint32_t chromaHeight = size.codedHeight / 2;
                const uint64_t chromaBytes = uint64_t{chromaWidth} * chromaHeight * bytes;
                const std::string pictures = Testing::ReadFile(decoded);
                ASSERT_EQ(pictures.size(), kFrames * (lumaBytes + 2 * chromaBytes))
                    << "ffmpeg's decode is not of the coded size";
                const std::vector<StreamPicture> order = hashes.OutputOrder();
                ASSERT_EQ(order.size(), kFrames);

                const uint32_t crcRows = LastBlockRowChromaRows(size);
                for (uint32_t f = 0; f < kFrames; ++f) {
                    SCOPED_TRACE("picture " + std::to_string(f));
                    const StreamPicture& expected = order[f];
                    ASSERT_TRUE(expected.hashed);
                    ASSERT_EQ(expected.kind, kind);
                    ASSERT_EQ(expected.planeCount, 3u);
                    const auto* frame = reinterpret_cast<const uint8_t*>(pictures.data()) +
                                        f * (lumaBytes + 2 * chromaBytes);
                    const PlaneSamples luma{frame, size.codedWidth, size.codedHeight,       bytes,
                                            0,     bytes,           size.codedWidth * bytes};
                    EXPECT_EQ(HashPlane(kind, luma, depth.depth), expected.planes[0]);
                    for (uint32_t p = 1; p < 3; ++p) {
                        const PlaneSamples chroma{frame + lumaBytes + (p - 1) * chromaBytes,
                                                  chromaWidth,
                                                  chromaHeight,
                                                  bytes,
                                                  0,
                                                  bytes,
                                                  chromaWidth * bytes};
                        const PlaneHash whole = HashPlane(kind, chroma, depth.depth);
                        if (kind != PictureHashKind::kCrc || crcRows == chromaHeight) {
                            EXPECT_EQ(whole, expected.planes[p]) << "plane " << p;
                            continue;
                        }
                        PlaneSamples lastRow = chroma;
                        lastRow.data += uint64_t{chromaHeight - crcRows} * chroma.rowBytes;
                        lastRow.height = crcRows;
                        EXPECT_EQ(HashPlane(kind, lastRow, depth.depth), expected.planes[p])
                            << "plane " << p << ": x265's chroma CRC is no longer that of the "
                            << crcRows << " chroma rows of the last row of blocks";
                        EXPECT_NE(whole, expected.planes[p])
                            << "plane " << p
                            << ": x265's chroma CRC is the whole plane's now: "
                               "triage's luma-only weighing of CRC streams may go";
                    }
                }
            }
        }
    }
}

// Two x265 streams, each cut at its second key frame (a CRA with RASL
// pictures in the second), joined after an end of sequence as a player
// joins clips: the hashes come in the order ffmpeg outputs the pictures,
// the first stream's then the second's counted anew, with the second's RASL
// pictures left out. The first stream has no B-frames: a CRA after an end
// of sequence empties the decoder's picture buffer without output, so
// pictures of the first still waiting for their turn (as B-frames keep
// some) are never shown, which the hashes' order, read from the order
// counts alone, does not tell; without B-frames none wait.
TEST_F(X265PictureHashTest, StreamsJoinedAfterAnEndOfSequenceHashInOutputOrder) {
    const struct {
        const char* source;
        const char* params;
    } parts[] = {{"testsrc2", "bframes=0"}, {"testsrc", "bframes=3"}};
    std::string joined;
    for (const auto& part : parts) {
        const std::string stream = File("part.hevc");
        CommandResult made = RunCommand(
            std::string("ffmpeg -v error -y -f lavfi -i ") + part.source +
            "=size=64x48:rate=25 -frames:v 30 -pix_fmt yuv420p -c:v libx265 -preset ultrafast "
            "-x265-params log-level=error:keyint=10:min-keyint=10:scenecut=0:open-gop=1:hash=1:" +
            part.params + " -f hevc '" + stream + "'");
        ASSERT_EQ(made.status, 0) << made.output;
        ASSERT_TRUE(JoinAfterEndOfSequence(joined, Testing::ReadFile(stream)));
    }
    const std::string stream = File("joined.hevc");
    Testing::WriteFile(stream, joined);
    const std::string decoded = File("joined.yuv");
    CommandResult decode =
        RunCommand("ffmpeg -v error -y -i '" + stream +
                   "' -fps_mode passthrough -f rawvideo -pix_fmt yuv420p '" + decoded + "'");
    ASSERT_EQ(decode.status, 0) << decode.output;

    StreamPictureHashes hashes;
    FileIdentity identity;
    ASSERT_TRUE(
        ReadNalUnits(stream, FinalLink::kRefuse, identity, [&](const uint8_t* nal, size_t length) {
            hashes.Unit(nal, length);
        }).ok());
    const std::vector<StreamPicture> order = hashes.OutputOrder();
    const std::string pictures = Testing::ReadFile(decoded);
    constexpr uint32_t kLuma = 64 * 48;
    constexpr uint32_t kFrame = kLuma * 3 / 2;
    ASSERT_EQ(pictures.size() % kFrame, 0u);
    // Every picture of the first, the second's less its RASL pictures.
    ASSERT_EQ(order.size(), pictures.size() / kFrame);
    ASSERT_LT(order.size(), hashes.HashedPictures()) << "the second stream's RASL pictures";
    for (size_t f = 0; f < order.size(); ++f) {
        SCOPED_TRACE("output picture " + std::to_string(f));
        ASSERT_TRUE(order[f].hashed);
        const auto* frame = reinterpret_cast<const uint8_t*>(pictures.data()) + f * kFrame;
        const PlaneSamples planes[] = {{frame, 64, 48, 1, 0, 1, 64},
                                       {frame + kLuma, 32, 24, 1, 0, 1, 32},
                                       {frame + kLuma * 5 / 4, 32, 24, 1, 0, 1, 32}};
        for (uint32_t p = 0; p < 3; ++p) {
            EXPECT_EQ(HashPlane(PictureHashKind::kMd5, planes[p], 8), order[f].planes[p])
                << "plane " << p;
        }
    }
}

}  // namespace
}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

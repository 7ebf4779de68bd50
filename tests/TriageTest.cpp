// kalvor-dump triage held to faults of known truth: real clips made with
// ffmpeg played through kalvor-codec-sim with --inject, each fault class
// expected at its place and its frame, a clean run expected clean.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "CrcLogText.h"
#include "NalText.h"
#include "ProcessSupport.h"
#include "SequenceSetEdit.h"
#include "ToolTest.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Vendor::Kalvor::Testing::CommandResult;
using Vendor::Kalvor::Testing::RunCommand;

class TriageTest : public Testing::ToolTest {
protected:
    TriageTest() : ToolTest("triage-") {}
    void SetUp() override {
        if (!RequireFfmpeg()) {
            return;
        }
        ToolTest::SetUp();
    }
    // 40 frames of ffmpeg's moving test source, a key frame every 12.
    std::string MakeClip(const std::string& name, const std::string& encoding,
                         const std::string& size = "320x240") {
        const std::string path = File(name);
        CommandResult made = RunCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=" + size +
                                        ":rate=25 -frames:v 40 " + encoding + " '" + path + "'");
        EXPECT_EQ(made.status, 0) << made.output;
        return path;
    }
    // A fresh dump directory played from `clip` with `sim`, then triaged.
    CommandResult Play(const std::string& clip, const std::string& sim, const std::string& triage) {
        std::filesystem::remove_all(root_ + "/dump");
        std::filesystem::create_directories(root_ + "/dump");
        CommandResult run = Sim("--input '" + clip + "' --fps 0 --quiet " + sim);
        // A fault the decoder refuses a packet for is a decode error of the
        // run, as any is.
        EXPECT_TRUE(run.status == 0 ||
                    run.output.find("packets the decoder could not read") != std::string::npos)
            << run.output;
        return DumpTool("triage '" + root_ + "/dump' --json " + triage);
    }
    // Whether ffmpeg can encode H.265 here, for the tests that make their
    // own hashed streams.
    static bool HaveX265() {
        static const bool x265 =
            RunCommand("ffmpeg -hide_banner -encoders | grep -q libx265").status == 0;
        return x265;
    }
    // The JSON line of channel `channel`.
    static std::string ChannelLine(const std::string& output, int channel) {
        const std::string key = "{\"channel\":" + std::to_string(channel) + ",";
        const size_t at = output.find(key);
        return at == std::string::npos ? "" : output.substr(at, output.find('\n', at) - at);
    }
};

std::string Repeated(const std::string& text, int times) {
    std::string out;
    for (int k = 0; k < times; ++k) {
        out += text;
    }
    return out;
}

constexpr char kH264[] = "-c:v libx264 -preset ultrafast -g 12 -pix_fmt yuv420p";
constexpr char kH265Ten[] =
    "-c:v libx265 -preset ultrafast -pix_fmt yuv420p10le "
    "-x265-params log-level=error:keyint=12:bframes=3:hash=1";

// Each fault class at its place and frame, on H.264 and 10-bit H.265 (with
// B-frames, in padded buffers), with and without the clip.
TEST_F(TriageTest, EachInjectedFaultIsFoundWhereItEntered) {
    if (!HaveFfmpeg()) {
        return;
    }
    const std::string h264 = MakeClip("clip.mp4", kH264);
    const std::string h265 = MakeClip("clip10.mkv", kH265Ten);
    const std::string padded = "--stride-align 256 --plane-height-align 64 ";
    struct Case {
        const std::string* clip;
        std::string sim;
        bool source;
        int exit;
        const char* expect;  // in the channel's JSON line
    };
    const Case cases[] = {
        {&h264, "", true, 0, "\"verdict\":\"none\",\"unit\":null,\"at\":null"},
        {&h264, "--inject alter-decoded:7", true, 1,
         "\"verdict\":\"decoder\",\"unit\":\"frame\",\"at\":7"},
        {&h264, "--inject alter-after-crc:7", true, 1,
         "\"verdict\":\"after_decoder\",\"unit\":\"frame\",\"at\":7"},
        {&h264, "--inject drop-unit:7", true, 1,
         "\"verdict\":\"stream\",\"unit\":\"access_unit\",\"at\":7"},
        {&h264, "--inject repeat-unit:7", true, 1,
         "\"verdict\":\"stream\",\"unit\":\"access_unit\",\"at\":7"},
        {&h264, "--inject alter-unit:7", true, 1,
         "\"verdict\":\"stream\",\"unit\":\"access_unit\",\"at\":7"},
        {&h265, padded, false, 0, "\"verdict\":\"none\""},
        {&h265, padded + "--inject alter-decoded:7", false, 1,
         "\"verdict\":\"decoder\",\"unit\":\"frame\",\"at\":7"},
        {&h265, padded + "--inject alter-after-crc:7", false, 1,
         "\"verdict\":\"after_decoder\",\"unit\":\"frame\",\"at\":7"},
        {&h265, "--inject drop-unit:7", true, 1,
         "\"verdict\":\"stream\",\"unit\":\"access_unit\",\"at\":7"},
        // A decoder conceals a damaged stream in its own way: what differs
        // from FFmpeg's decode after the damage is not the decoder's fault.
        {&h265, "--inject repeat-unit:7", true, 1,
         "\"verdict\":\"stream\",\"unit\":\"access_unit\",\"at\":7"},
        // Without the clip, the stream's own hashes tell that its bytes do
        // not decode to what its encoder made.
        {&h265, "--inject alter-unit:7", false, 1, "\"verdict\":\"stream\",\"unit\":\"frame\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.clip + " " + c.sim + (c.source ? " --source" : ""));
        CommandResult triage = Play(*c.clip, "--set-for-run setsave,0,1,40,1 " + c.sim,
                                    c.source ? "--source '" + *c.clip + "'" : "");
        EXPECT_EQ(triage.status, c.exit) << triage.output;
        EXPECT_NE(ChannelLine(triage.output, 0).find(c.expect), std::string::npos) << triage.output;
        if (std::string(c.expect).find("stream") != std::string::npos) {
            EXPECT_EQ(triage.output.find("\"place\":\"decoder\""), std::string::npos)
                << "the stream's fault alone\n"
                << triage.output;
        }
    }
}

// Three channels, a fault in two of them: each channel its own verdict, and
// the text ends with a verdict line a channel.
TEST_F(TriageTest, ThreeChannelsEachTheirOwnVerdict) {
    if (!HaveFfmpeg()) {
        return;
    }
    const std::string clip = MakeClip("clip.mp4", kH264);
    // At a frame rate, as codecs dump: the channels' CRC records then come
    // in turn in the one log, as on a device, not in the order of a race.
    CommandResult run = Sim("--input '" + clip +
                            "' --fps 100 --quiet --channels 3 --set-for-run setsave,0,1,120,1 "
                            "--inject alter-decoded:5@1,alter-after-crc:9@2");
    ASSERT_EQ(run.status, 0) << run.output;
    CommandResult text = DumpTool("triage '" + root_ + "/dump' --source '" + clip + "' --maps");
    EXPECT_EQ(text.status, 1) << text.output;
    EXPECT_NE(text.output.find("\nchannel 0: no fault: the stream is the clip's (40 access units "
                               "from the clip's access unit 0), the decoder's pictures are the "
                               "reference decode's (40 frames bit-exact), the CRC log agrees (40 "
                               "match)\nchannel 1: FAULT in the decoder at frame 5: "),
              std::string::npos)
        << text.output;
    EXPECT_NE(text.output.find("\nchannel 2: FAULT after the decoder at frame 9: frame 9's CRCs "
                               "differ from the log's (log frame "),
              std::string::npos)
        << text.output;
    // The square the fault changed, 48x48 at 80,60: blocks 5-7 of rows 3-6.
    EXPECT_NE(text.output.find("    ....................\n"
                               "    .....YYY............\n"
                               "    .....YYY............\n"
                               "    .....YYY............\n"
                               "    .....YYY............\n"
                               "    ....................\n"),
              std::string::npos)
        << text.output;
    EXPECT_NE(text.output.find("(d) where: frame 5: 12 of 300 blocks of 16x16 (Y,U,V), from one "
                               "region"),
              std::string::npos)
        << text.output;
    // The report leads with the same verdicts, in the summary band, and
    // shows the two bad frames' maps.
    CommandResult report =
        DumpTool("report '" + root_ + "/dump' --source '" + clip + "' -o '" + File("r.html") + "'");
    ASSERT_EQ(report.status, 0) << report.output;
    const std::string page = Testing::ReadFile(File("r.html"));
    const size_t band = page.find("id=\"summary\"");
    const size_t bandEnd = page.find("</section>", band);
    const size_t line = page.find(
        "<span class=\"verdict triage-verdict fail\"><span class=\"word\">DECODER</span> "
        "channel 1 at frame 5: <a href=\"#triage-1-",
        band);
    EXPECT_LT(line, bandEnd) << "in the summary band";
    for (const char* row :
         {"<span class=\"word\">NO FAULT</span> channel 0: <a href=\"#triage-0-",
          "<span class=\"word\">AFTER DECODER</span> channel 2 at frame 9: <a href=",
          "<h2>Where the fault entered</h2>",
          "\"><span class=\"word\">DECODER</span> channel 1: FAULT in the decoder at frame 5: ",
          "<figure><img alt=\"blocks that differ\" src=\"data:image/png;base64,",
          "<figcaption>channel 1, frame 5 against the reference decode: 12 blocks",
          "<figcaption>channel 2, frame 9 against the reference decode: 12 blocks"}) {
        EXPECT_NE(page.find(row), std::string::npos) << row;
    }
}

// The one CRC log of two channels whose records do not come in turn: the
// other channel (its records made up here) starts late, or stops early, and
// the picture next to where it did is altered after its CRC. Triage names
// that frame after the decoder, as where the records come in turn; before,
// the frame was not in the log, and the channel undecided.
TEST_F(TriageTest, AlteredFrameFoundWhereTheChannelsRecordsDoNotComeInTurn) {
    if (!HaveFfmpeg()) {
        return;
    }
    const std::string clip = MakeClip("clip.mp4", kH264);
    struct Case {
        const char* what;
        unsigned frame;     // altered after its CRC
        std::string order;  // the channel of each log record: 0 the captured one
        unsigned logFrame;  // the altered frame's
    } cases[] = {
        {"the other channel starting late", 0, std::string(6, '0') + Repeated("01", 34), 0},
        {"the other channel stopping early", 39, Repeated("01", 34) + std::string(6, '0'), 73},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(root_ + "/dump");
        std::filesystem::create_directories(root_ + "/dump");
        ASSERT_EQ(Sim("--input '" + clip +
                      "' --fps 0 --quiet --set-for-run setsave,0,1,40,1 --inject alter-after-crc:" +
                      std::to_string(c.frame))
                      .status,
                  0);
        // The run's own records, each its luma and chroma values, put among
        // the other channel's in `order`.
        std::istringstream own(Testing::ReadFile(Dump("video_decode_image.crc")));
        std::string log;
        std::string luma;
        std::string chroma;
        for (size_t n = 0; n < c.order.size(); ++n) {
            if (c.order[n] == '1') {
                log += Testing::CrcLogLines(n, Testing::RandomPicture(96, 1000 + n), 64);
                continue;
            }
            ASSERT_TRUE(std::getline(own, luma) && std::getline(own, chroma));
            log += "frame[" + std::to_string(n) + "]-Luma: " + luma.substr(luma.rfind(' ') + 1) +
                   "\nframe[" + std::to_string(n) +
                   "]-Chroma: " + chroma.substr(chroma.rfind(' ') + 1) + "\n";
        }
        ASSERT_FALSE(std::getline(own, luma)) << "every record of the run placed";
        Testing::WriteFile(Dump("video_decode_image.crc"), log);
        CommandResult triage = DumpTool("triage '" + root_ + "/dump' --source '" + clip + "'");
        EXPECT_EQ(triage.status, 1) << triage.output;
        const std::string frame = std::to_string(c.frame);
        EXPECT_NE(
            triage.output.find("\nchannel 0: FAULT after the decoder at frame " + frame +
                               ": frame " + frame + "'s CRCs differ from the log's (log frame " +
                               std::to_string(c.logFrame) + "), which are the reference decode's"),
            std::string::npos)
            << triage.output;
    }
}

// The stream's decoded picture hashes of each kind x265 writes, checked
// against the capture: all agree on a clean run; the altered picture
// disagrees, at its frame. x265 3.5's chroma CRCs cover only the last row
// of coding tree blocks (x265_picture_hash_test), so CRC streams of taller
// pictures are weighed by luma, and said so; a picture one row of blocks
// tall is weighed whole.
TEST_F(TriageTest, DecodedPictureHashesCheckTheCapture) {
    if (!HaveFfmpeg()) {
        return;
    }
    struct Case {
        const char* hash;
        const char* format;
        const char* size;
        const char* params;  // more of x265's
        const char* kind;
        bool lumaOnly;
    };
    const Case cases[] = {
        {"1", "yuv420p", "320x240", "", "MD5", false},
        {"3", "yuv420p10le", "320x240", "", "checksum", false},
        {"2", "yuv420p", "320x240", "", "CRC", true},
        {"2", "yuv420p10le", "320x64", ":ctu=64", "CRC", false},
    };
    const std::string note =
        "luma alone weighed (a chroma fault on every picture, or an encoder whose chroma CRCs are "
        "not the standard's: x265 3.5's, at 8 and 10 bits, cropped or not, cover only the last "
        "row of coding tree blocks of a picture taller than one";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.size);
        const std::string clip = MakeClip(
            std::string("hashed") + c.hash + c.size + ".hevc",
            std::string("-c:v libx265 -preset ultrafast -pix_fmt ") + c.format +
                " -x265-params log-level=error:keyint=12:bframes=3:hash=" + c.hash + c.params,
            c.size);
        const std::string lumaOnly =
            std::string(",\"luma_only\":") + (c.lumaOnly ? "true" : "false");
        CommandResult clean = Play(clip, "--set-for-run setsave,0,1,40,1", "");
        EXPECT_EQ(clean.status, 0) << clean.output;
        EXPECT_NE(clean.output.find(std::string("\"hashes\":{\"checked\":true,\"kind\":\"") +
                                    c.kind + "\",\"hashed\":40,\"compared\":40,\"disagree\":0" +
                                    lumaOnly + ",\"first_bad\":null}"),
                  std::string::npos)
            << clean.output;
        EXPECT_EQ(clean.output.find(note) != std::string::npos, c.lumaOnly) << clean.output;
        CommandResult altered =
            Play(clip, "--set-for-run setsave,0,1,40,1 --inject alter-decoded:11", "");
        EXPECT_EQ(altered.status, 1) << altered.output;
        EXPECT_NE(altered.output.find(std::string("\"hashes\":{\"checked\":true,\"kind\":\"") +
                                      c.kind + "\",\"hashed\":40,\"compared\":40,\"disagree\":1" +
                                      lumaOnly + ",\"first_bad\":11}"),
                  std::string::npos)
            << altered.output;
    }
}

// Two clips, each cut at its second key frame (a CRA, with RASL pictures
// in the second), joined after an end of sequence as a player joins them:
// the second counts its pictures anew, its RASL pictures are not output,
// and the reference decode is fed the end of sequence where it stood, so a
// clean run is clean. The first clip has no B-frames: a CRA after an end
// of sequence drops the pictures still waiting for output, which the
// hashes' order does not tell.
TEST_F(TriageTest, ClipsJoinedAfterAnEndOfSequenceAreClean) {
    if (!HaveFfmpeg()) {
        return;
    }
    std::string joined;
    for (const char* params : {"bframes=0", "bframes=3"}) {
        const std::string clip = MakeClip(
            "part.hevc",
            std::string("-c:v libx265 -preset ultrafast -pix_fmt yuv420p -x265-params "
                        "log-level=error:keyint=10:min-keyint=10:scenecut=0:open-gop=1:hash=1:") +
                params + " -f hevc",
            "64x48");
        ASSERT_TRUE(Tools::JoinAfterEndOfSequence(joined, Testing::ReadFile(clip)));
    }
    Testing::WriteFile(File("joined.hevc"), joined);
    CommandResult triage = Play(File("joined.hevc"), "--set-for-run setsave,0,1,100,1", "");
    EXPECT_EQ(triage.status, 0) << triage.output;
    const std::string line = ChannelLine(triage.output, 0);
    EXPECT_NE(line.find("\"verdict\":\"none\""), std::string::npos) << triage.output;
    EXPECT_NE(line.find("\"reference\":{\"made\":true,\"decoded\":60,\"compared\":60,"
                        "\"identical\":60"),
              std::string::npos)
        << triage.output;
    EXPECT_NE(line.find("\"hashed\":61,\"compared\":60,\"disagree\":0"), std::string::npos)
        << triage.output;
}

// A first clip with B-frames, cut at its second key frame, then a second
// joined after an end of sequence at its CRA: the CRA drops unshown the
// first clip's pictures still waiting for output (as many as its
// reordering lets wait), as ffmpeg does, so they are not in the hashes'
// order, and triage says how many went. A fault injected after the join
// is still found where it entered.
TEST_F(TriageTest, PicturesAnEndOfSequenceDropsUnshownAreLeftOutOfTheOrder) {
    if (!HaveFfmpeg()) {
        return;
    }
    if (!HaveX265()) {
        GTEST_SKIP() << "ffmpeg has no libx265 to make the joined clips";
    }
    const struct {
        const char* first;  // the x265 parameters of each clip
        const char* second;
    } cases[] = {
        {"bframes=2:b-pyramid=0", "bframes=0"},
        {"bframes=4:b-pyramid=1", "bframes=2:b-pyramid=0"},
        {"bframes=4:b-pyramid=1:b-adapt=0", "bframes=4:b-pyramid=1"},
        {"bframes=1", "bframes=3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        std::string joined;
        for (const char* params : {c.first, c.second}) {
            const std::string clip = MakeClip(
                "part.hevc",
                std::string("-c:v libx265 -preset ultrafast -pix_fmt yuv420p -x265-params "
                            "log-level=error:keyint=10:min-keyint=10:scenecut=0:open-gop=1:"
                            "hash=1:") +
                    params + " -f hevc",
                "64x48");
            ASSERT_TRUE(Tools::JoinAfterEndOfSequence(joined, Testing::ReadFile(clip)));
        }
        const std::string path = File("joined.hevc");
        Testing::WriteFile(path, joined);
        // What ffmpeg outputs of the joined stream, as a player shows it.
        CommandResult shown =
            RunCommand("ffmpeg -v error -i '" + path + "' -f framemd5 - | grep -vc '^#'");
        ASSERT_EQ(shown.status, 0) << shown.output;
        const std::string frames = std::to_string(std::stoul(shown.output));
        CommandResult clean = Play(path, "--set-for-run setsave,0,1,100,1", "");
        EXPECT_EQ(clean.status, 0) << clean.output;
        std::string line = ChannelLine(clean.output, 0);
        EXPECT_NE(line.find("\"verdict\":\"none\""), std::string::npos) << clean.output;
        EXPECT_NE(line.find("\"captured\":" + frames + ","), std::string::npos) << clean.output;
        EXPECT_NE(line.find("\"compared\":" + frames + ",\"disagree\":0"), std::string::npos)
            << clean.output;
        const std::regex dropped("\"dropped_unshown\":([0-9]+),\"first_after_drop\":([0-9]+)");
        std::smatch said;
        ASSERT_TRUE(std::regex_search(line, said, dropped)) << clean.output;
        const uint64_t count = std::stoull(said[1]);
        EXPECT_GE(count, 1u);
        EXPECT_LE(count, 4u);
        EXPECT_NE(line.find("an end of sequence dropped " + said[1].str() +
                            (count == 1 ? " picture" : " pictures") + " unshown"),
                  std::string::npos)
            << clean.output;
        CommandResult text = DumpTool("triage '" + root_ + "/dump'");
        EXPECT_NE(text.output.find(" agree; an end of sequence dropped " + said[1].str()),
                  std::string::npos)
            << text.output;
        // Ten pictures after the join.
        const std::string at = std::to_string(std::stoull(said[2]) + 10);
        CommandResult altered =
            Play(path, "--set-for-run setsave,0,1,100,1 --inject alter-decoded:" + at, "");
        EXPECT_EQ(altered.status, 1) << altered.output;
        line = ChannelLine(altered.output, 0);
        EXPECT_NE(line.find("\"verdict\":\"decoder\",\"unit\":\"frame\",\"at\":" + at + ","),
                  std::string::npos)
            << altered.output;
        EXPECT_EQ(line.find("\"place\":\"stream\""), std::string::npos) << altered.output;
        // A stream damaged after the join is still the stream's fault.
        CommandResult damaged =
            Play(path, "--set-for-run setsave,0,1,100,1 --inject alter-unit:45", "");
        line = ChannelLine(damaged.output, 0);
        EXPECT_NE(line.find("\"verdict\":\"stream\""), std::string::npos) << damaged.output;
    }
}

// The first clip's sequence parameter set given output bounds by which the
// model of the decoder's buffer and FFmpeg part ways after the join: a
// latency of two pictures (FFmpeg outputs by the reordering bound alone,
// and drops what waits), a buffer of three pictures that references fill
// (FFmpeg outputs them all before the key frame). FFmpeg's decode shows
// another number of pictures than the model, so the order after the join
// is said to be uncertain, and the stream is not blamed.
TEST_F(TriageTest, AnOrderAfterTheJoinThatFfmpegDoesNotBearOutIsUncertain) {
    if (!HaveFfmpeg()) {
        return;
    }
    if (!HaveX265()) {
        GTEST_SKIP() << "ffmpeg has no libx265 to make the joined clips";
    }
    const struct {
        const char* name;
        uint32_t bufferingMinus1, reorder, latencyPlus1;
    } cases[] = {
        {"a latency of two pictures", 4, 2, 1},
        {"a buffer of three pictures", 2, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string joined;
        for (const char* params : {"bframes=2:b-pyramid=0", "bframes=0"}) {
            std::string clip = Testing::ReadFile(MakeClip(
                "part.hevc",
                std::string("-c:v libx265 -preset ultrafast -pix_fmt yuv420p -x265-params "
                            "log-level=error:keyint=10:min-keyint=10:scenecut=0:open-gop=1:"
                            "hash=1:") +
                    params + " -f hevc",
                "64x48"));
            if (joined.empty()) {
                ASSERT_TRUE(
                    Testing::SetOutputBounds(clip, c.bufferingMinus1, c.reorder, c.latencyPlus1));
            }
            ASSERT_TRUE(Tools::JoinAfterEndOfSequence(joined, clip));
        }
        Testing::WriteFile(File("joined.hevc"), joined);
        CommandResult triage = Play(File("joined.hevc"), "--set-for-run setsave,0,1,100,1", "");
        EXPECT_EQ(triage.status, 2) << triage.output;
        const std::string line = ChannelLine(triage.output, 0);
        EXPECT_NE(line.find("\"verdict\":\"undecided\""), std::string::npos) << triage.output;
        EXPECT_NE(line.find("the reference decode disagrees with the stream's own MD5 hashes: the "
                            "order after the end of sequence at frame "),
                  std::string::npos)
            << triage.output;
        EXPECT_EQ(line.find("\"place\":\"stream\""), std::string::npos) << triage.output;
    }
}

// A decoder that hands out NV21 where NV12 is read, its CRCs over the bytes
// it wrote: every frame's chroma is off against the reference, which a
// wrong reading does as well as a wrong decoder, and triage says so.
TEST_F(TriageTest, ChromaOffInEveryFrameIsALayoutOrADecoder) {
    if (!HaveFfmpeg()) {
        return;
    }
    const std::string clip = MakeClip("clip.mp4", kH264);
    ASSERT_EQ(Sim("--input '" + clip + "' --fps 0 --quiet --set-for-run setsave,0,1,40,1").status,
              0);
    const std::string output = Dump("mntn_usr_video_001_[320x240]_8bit_DECODER_OUTPUT_chan_0.yuv");
    std::string pictures = Testing::ReadFile(output);
    const size_t luma = 320 * 240;
    const size_t frame = luma * 3 / 2;
    std::string log;
    for (size_t n = 0; n * frame < pictures.size(); ++n) {
        for (size_t i = n * frame + luma; i + 1 < (n + 1) * frame; i += 2) {
            std::swap(pictures[i], pictures[i + 1]);
        }
        log += Testing::CrcLogLines(n, pictures.substr(n * frame, frame), luma);
    }
    Testing::WriteFile(output, pictures);
    Testing::WriteFile(Dump("video_decode_image.crc"), log);
    CommandResult triage = DumpTool("triage '" + root_ + "/dump' --source '" + clip + "'");
    EXPECT_EQ(triage.status, 2) << triage.output;
    EXPECT_NE(triage.output.find("channel 0: UNDECIDED: every frame differs from the reference "
                                 "decode, in chroma alone: the capture read in a wrong layout"),
              std::string::npos)
        << triage.output;
}

// Evidence that does not decide: a picture that is not the reference's with
// no CRC log to tell the decoder from what came after it.
TEST_F(TriageTest, WithoutTheLogADifferenceIsUndecided) {
    if (!HaveFfmpeg()) {
        return;
    }
    const std::string clip = MakeClip("clip.mp4", kH264);
    CommandResult run = Sim("--input '" + clip +
                            "' --fps 0 --quiet --set-for-run setsave,0,1,40,1 --inject "
                            "alter-decoded:3");
    ASSERT_EQ(run.status, 0) << run.output;
    std::filesystem::remove(Dump("video_decode_image.crc"));
    CommandResult triage = DumpTool("triage '" + root_ + "/dump'");
    EXPECT_EQ(triage.status, 2) << triage.output;
    EXPECT_NE(triage.output.find("channel 0: UNDECIDED: frame 3 differs from the reference decode, "
                                 "and no CRC log tells whether the decoder made it so or it "
                                 "changed after: no CRC log: " +
                                 Dump("video_decode_image.crc") +
                                 " is not there; give the decoder's log with --log FILE\n"),
              std::string::npos)
        << triage.output;
    EXPECT_EQ(triage.output.find("try '"), std::string::npos) << "no bad usage\n" << triage.output;
    CommandResult empty = DumpTool("triage '" + root_ + "'");
    EXPECT_EQ(empty.status, 2) << empty.output;
    EXPECT_NE(empty.output.find("nothing to triage"), std::string::npos) << empty.output;
}

}  // namespace
}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

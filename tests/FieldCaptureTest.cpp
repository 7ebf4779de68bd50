// Captures as they come back from the field, on real clips through
// kalvor-codec-sim: a decoder-input dump armed in the middle of a stream, a
// decoder-output capture armed mid-clip against the whole decoded clip, a
// per-image capture copied without its times, the HDR10+ records of a
// B-frame stream logged in decode order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Hdr10PlusWriter.h"
#include "ProcessSupport.h"
#include "ToolTest.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Vendor::Kalvor::Testing::CommandResult;
using Vendor::Kalvor::Testing::ReadFile;
using Vendor::Kalvor::Testing::RunCommand;
using Vendor::Kalvor::Testing::WriteFile;

const char kInput[] = "mntn_usr_video_000_DECODER_INPUT_chan_0.bin";

class FieldCaptureTest : public Testing::ToolTest {
protected:
    FieldCaptureTest() : ToolTest("field-capture-") {}
    void SetUp() override {
        if (!RequireFfmpeg(true)) {
            return;
        }
        ToolTest::SetUp();
    }
    // 75 frames of 25 fps with B-frames and a key frame every 25.
    std::string MakeClip(const std::string& name, const std::string& encoding) {
        const std::string path = File(name);
        CommandResult made =
            RunCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=160x96:rate=25 -frames:v 75 " +
                       encoding + " '" + path + "'");
        EXPECT_EQ(made.status, 0) << made.output;
        return path;
    }
    // The decoder-input dump of a whole run of `clip`.
    std::string WholeInputDump(const std::string& clip) {
        CommandResult run = Sim("--fps 0 --quiet --input '" + clip + "' --set setsave,0,1,1000,1");
        EXPECT_EQ(run.status, 0) << run.output;
        return ReadFile(Dump(kInput));
    }
    // What the library dumps when the switch is flipped before packet
    // `first` (in decode order): the packets from there on, as ffprobe
    // finds them in the whole dump.
    std::string FromPacket(const std::string& whole, size_t first) {
        const std::string path = File("whole.bin");
        WriteFile(path, whole);
        CommandResult packets = RunCommand(
            "ffprobe -v error -show_entries packet=pos -of csv=p=0 '" + path + "' 2>/dev/null");
        std::istringstream lines(packets.output);
        std::string line;
        for (size_t i = 0; std::getline(lines, line); ++i) {
            if (i == first) {
                return whole.substr(std::stoull(line));
            }
        }
        ADD_FAILURE() << "no packet " << first << " in " << packets.output;
        return "";
    }
    // ffprobe's decoding: the frames it decodes, and every error it says.
    std::string Decode(const std::string& path) {
        return RunCommand(
                   "ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of "
                   "csv=p=0 '" +
                   path + "' 2>&1 | head -c 2000")
            .output;
    }
};

// The NAL units of an Annex B stream but those of `types` (H.265's header).
std::string WithoutH265Types(const std::string& stream, int lowest, int highest) {
    std::string kept;
    size_t at = stream.find(std::string("\0\0\1", 3));
    while (at != std::string::npos) {
        const size_t next = stream.find(std::string("\0\0\1", 3), at + 3);
        const std::string unit = stream.substr(at, next == std::string::npos ? next : next - at);
        const int type = (static_cast<uint8_t>(unit[3]) >> 1) & 0x3f;
        if (type < lowest || type > highest) {
            kept += unit;
        }
        at = next;
    }
    return kept;
}

// A stream that holds no point to start from gets no false promise: without
// a PPS its key frame needs another dump's parameter sets, and without a key
// frame no decoder can start in it at all.
TEST_F(FieldCaptureTest, AStreamThatCannotStartIsSaidSo) {
    const std::string sps("\0\0\0\1\x67\x42\x00\x1e\xab", 9);
    const std::string pps("\0\0\0\1\x68\xce\x38\x80", 8);
    const std::string idr("\0\0\0\1\x65\x88\x84\x00", 8);
    const std::string slice("\0\0\0\1\x41\x9a\x02\x00", 8);
    const std::string h265Slice("\0\0\0\1\x02\x01\xd0\x10", 8);  // TRAIL_R, a picture's first
    const struct {
        const char* name;
        std::string stream;
        const char* says;
    } cases[] = {
        {"no PPS", sps + slice + slice + idr + slice,
         "starts mid-stream: its first SPS/PPS at none, its first key frame at access unit 2 "
         "(counted from 0); "
         "'kalvor-dump playable --parameter-sets FILE' writes it from its key frame"},
        {"no key frame", sps + pps + slice + slice,
         "starts mid-stream: its first SPS/PPS at access unit 0, its first key frame at none "
         "(counted from 0); no "
         "decoder can start in it"},
        {"no SPS at all (armed after an encoder's only one)", h265Slice + h265Slice,
         "NAL units but no sequence parameter set (SPS, or H.265's VPS and SPS) in it: its codec "
         "cannot be told"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(root_ + "/dump");
        std::filesystem::create_directories(root_ + "/dump");
        WriteFile(Dump(kInput), c.stream);
        CommandResult ls = DumpTool("ls '" + root_ + "/dump'");
        EXPECT_EQ(ls.status, 0) << c.name << ": " << ls.output;
        EXPECT_NE(ls.output.find(std::string(kInput) + ": " + c.says), std::string::npos)
            << c.name << ": " << ls.output;
        EXPECT_EQ(ls.output.find("writes it from there"), std::string::npos) << c.name;
    }
}

// Armed 30 packets into an H.264 clip whose IDRs (with their SPS and PPS)
// come every 25 pictures: ls says where the stream can start, ffprobe
// stumbles over the dump as it is and plays the cut without one error.
TEST_F(FieldCaptureTest, AnH264DumpArmedMidStreamIsMadePlayable) {
    const std::string clip = MakeClip(
        "clip.mp4", "-c:v libx264 -preset ultrafast -bf 2 -g 25 -sc_threshold 0 -pix_fmt yuv420p");
    const std::string cut = FromPacket(WholeInputDump(clip), 30);
    std::filesystem::remove_all(root_ + "/dump");
    std::filesystem::create_directories(root_ + "/dump");
    WriteFile(Dump(kInput), cut);

    CommandResult ls = DumpTool("ls '" + root_ + "/dump'");
    EXPECT_EQ(ls.status, 0) << ls.output;
    EXPECT_NE(ls.output.find(std::string(kInput) +
                             ": starts mid-stream: its first SPS/PPS at access unit 20, its "
                             "first key frame at access unit 20"),
              std::string::npos)
        << ls.output;
    CommandResult json = DumpTool("ls '" + root_ + "/dump' --json");
    EXPECT_NE(json.output.find("\"codec\":\"H.264\",\"parameter_sets_at\":20,\"key_frame_at\":20"),
              std::string::npos)
        << json.output;
    EXPECT_NE(Decode(Dump(kInput)).find("error"), std::string::npos)
        << "the dump as it is does not play cleanly";

    const std::string out = File("cut.h264");
    CommandResult playable = DumpTool("playable '" + Dump(kInput) + "' -o '" + out + "'");
    ASSERT_EQ(playable.status, 0) << playable.output;
    EXPECT_NE(playable.output.find(
                  "access units 20 to 44 of " + Dump(kInput) +
                  " (25 written), from its first key frame with its own parameter sets; the 20 "
                  "access units before it left out"),
              std::string::npos)
        << playable.output;
    EXPECT_EQ(Decode(out), "25\n");
}

// H.265 whose key frames come without parameter sets (an encoder that
// writes them once): the dump does not play from anywhere on its own, and
// plays from its first key frame with those of the whole stream.
TEST_F(FieldCaptureTest, AnH265DumpTakesTheParameterSetsOfAnotherStream) {
    const std::string clip =
        MakeClip("clip.mkv",
                 "-c:v libx265 -preset ultrafast -pix_fmt yuv420p10le -x265-params "
                 "log-level=error:bframes=2:keyint=25:min-keyint=25:scenecut=0");
    const std::string whole = WholeInputDump(clip);
    const std::string source = File("source.h265");
    WriteFile(source, whole);
    const std::string bare = File("bare.bin");
    WriteFile(bare, WithoutH265Types(FromPacket(whole, 30), 32, 34));

    const std::string out = File("cut.h265");
    CommandResult alone = DumpTool("playable '" + bare + "' -o '" + out + "'");
    EXPECT_EQ(alone.status, 1) << alone.output;
    EXPECT_NE(alone.output.find("no parameter sets tell its codec"), std::string::npos)
        << alone.output;
    EXPECT_FALSE(std::filesystem::exists(out));

    CommandResult lent =
        DumpTool("playable '" + bare + "' -o '" + out + "' --parameter-sets '" + source + "'");
    ASSERT_EQ(lent.status, 0) << lent.output;
    std::smatch written;
    ASSERT_TRUE(std::regex_search(lent.output, written, std::regex(R"(\((\d+) written\))")))
        << lent.output;
    EXPECT_NE(lent.output.find("from its first key frame with the parameter sets of " + source),
              std::string::npos)
        << lent.output;
    EXPECT_EQ(Decode(out), written[1].str() + "\n") << lent.output;
}

// The capture the library writes when the switch is flipped at frame 30
// of a B-frame clip (the whole run's dump from there on; the CRC log is
// the process's), against the clip as ffmpeg decodes it, whole: compare
// and the report find that the capture's frame 0 is the clip's frame 30.
TEST_F(FieldCaptureTest, ACaptureArmedMidClipIsSetAgainstTheWholeDecodedClip) {
    struct Clip {
        const char* name;
        const char* encoding;
        const char* dump;
        size_t frameBytes;
        const char* y4m;  // ffmpeg's options for the reference
    } clips[] = {
        {"clip.mp4", "-c:v libx264 -preset ultrafast -bf 2 -g 25 -pix_fmt yuv420p",
         "mntn_usr_video_001_[160x96]_8bit_DECODER_OUTPUT_chan_0.yuv", 160 * 96 * 3 / 2,
         "-pix_fmt yuv420p"},
        {"clip.mkv",
         "-c:v libx265 -preset ultrafast -pix_fmt yuv420p10le -x265-params "
         "log-level=error:bframes=2:keyint=25",
         "mntn_usr_video_001_[160x96]_10bit_DECODER_OUTPUT_chan_0.yuv", 160 * 96 * 3,
         "-pix_fmt yuv420p10le -strict -1"},
    };
    for (const Clip& c : clips) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(root_ + "/dump");
        std::filesystem::create_directories(root_ + "/dump");
        const std::string clip = MakeClip(c.name, c.encoding);
        CommandResult run = Sim("--fps 0 --quiet --input '" + clip + "' --set setsave,0,1,1000,1");
        ASSERT_EQ(run.status, 0) << run.output;
        const std::string whole = ReadFile(Dump(c.dump));
        ASSERT_EQ(whole.size(), 75 * c.frameBytes);
        WriteFile(Dump(c.dump), whole.substr(30 * c.frameBytes));
        std::filesystem::remove(Dump(kInput));
        const std::string reference = File("reference.y4m");
        ASSERT_EQ(RunCommand("ffmpeg -v error -y -i '" + clip + "' " + c.y4m +
                             " -f yuv4mpegpipe '" + reference + "'")
                      .status,
                  0);

        CommandResult compare = DumpTool("compare '" + Dump(c.dump) + "' '" + reference + "'");
        EXPECT_EQ(compare.status, 0) << compare.output;
        EXPECT_NE(compare.output.find("kalvor-dump: capture frame 0 is reference frame 30 (the "
                                      "same pictures: 16 of the 16 frames looked at)"),
                  std::string::npos)
            << compare.output;
        EXPECT_NE(compare.output.find("45 frames compared (A has 45, B 45 from its frame 30): 45 "
                                      "identical"),
                  std::string::npos)
            << compare.output;
        CommandResult pinned =
            DumpTool("compare '" + Dump(c.dump) + "' '" + reference + "' --ref-start 0");
        EXPECT_EQ(pinned.status, 1) << "the capture is not the clip's first frames";

        const std::string page = File("report.html");
        CommandResult report =
            DumpTool("report '" + root_ + "/dump' -o '" + page + "' --against '" + reference + "'");
        EXPECT_EQ(report.status, 0) << report.output;
        EXPECT_NE(report.output.find(": PASS: 1 capture checked (1 pass); 45 frames: 45 match"),
                  std::string::npos)
            << report.output;
        const std::string html = ReadFile(page);
        EXPECT_NE(html.find("<p class=\"reference-start\">capture frame 0 is reference frame 30"),
                  std::string::npos);
        EXPECT_NE(html.find("45 frames compared (the capture has 45, the reference 45 from its "
                            "frame 30): 45 identical"),
                  std::string::npos);
    }
}

// The images of a B-frame clip, decoder output and encoder input, copied
// as a FAT stick or an unzip leaves them (one time for all) and as a copy
// in another order leaves them (times against their numbers): ls and y4m
// say so; y4m puts the decoder-output images in the CRC log's order, each
// by its CRC pair, and so writes the capture as it was.
TEST_F(FieldCaptureTest, APerImageCaptureCopiedWithoutItsTimesKeepsItsOrder) {
    const std::string clip = MakeClip("clip.mp4",
                                      "-c:v libx264 -preset ultrafast -bf 2 -g 25 "
                                      "-pix_fmt yuv420p");
    CommandResult run =
        Sim("--fps 0 --quiet --frames 12 --input '" + clip + "' --set setsave,1,2,12,0");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string dump = root_ + "/dump";
    auto y4m = [&](const std::string& dir, const std::string& port, const std::string& out) {
        return DumpTool("y4m '" + dir + "' --port " + port + " -o '" + File(out) + "'");
    };
    ASSERT_EQ(y4m(dump, "DECODER_OUTPUT", "decoded.y4m").status, 0);
    ASSERT_EQ(y4m(dump, "ENCODER_INPUT", "encoded.y4m").status, 0);
    const std::string decoded = ReadFile(File("decoded.y4m"));
    const std::string encoded = ReadFile(File("encoded.y4m"));
    ASSERT_EQ(decoded.size(), encoded.size());

    // The images by number; the later the number, the earlier the time.
    std::vector<std::string> images;
    for (const auto& entry : std::filesystem::directory_iterator(dump)) {
        if (entry.path().filename().string().find("_img_") != std::string::npos) {
            images.push_back(entry.path().filename().string());
        }
    }
    std::sort(images.begin(), images.end(), [](const std::string& a, const std::string& b) {
        return a.substr(a.find("]_") + 2, 4) < b.substr(b.find("]_") + 2, 4);
    });
    ASSERT_EQ(images.size(), 24u);
    struct Copy {
        const char* what;
        std::function<std::string(size_t)> time;  // touch -d's date of image i, by number
        const char* doubt;
        bool numbersSuffice;  // without the log, the numbers still give the order
    } copies[] = {
        {"one time for all", [](size_t) { return std::string("@1767225600"); },
         "24 of the 24 images share their time to the second", true},
        {"times against the numbers",
         [&](size_t i) { return "@" + std::to_string(1767225600 + (images.size() - i)) + ".25"; },
         "their times put an image before a lower number other than 1", false},
    };
    for (const Copy& c : copies) {
        SCOPED_TRACE(c.what);
        const std::string copy = root_ + "/copy";
        std::filesystem::remove_all(copy);
        std::filesystem::copy(dump, copy);
        for (size_t i = 0; i < images.size(); ++i) {
            ASSERT_EQ(
                RunCommand("touch -d '" + c.time(i) + "' '" + copy + "/" + images[i] + "'").status,
                0);
        }
        CommandResult ls = DumpTool("ls '" + copy + "'");
        EXPECT_NE(ls.output.find("images: their times may not be the order they were written ("),
                  std::string::npos)
            << ls.output;
        EXPECT_NE(ls.output.find(c.doubt), std::string::npos) << ls.output;
        CommandResult out = y4m(copy, "DECODER_OUTPUT", "copied.y4m");
        ASSERT_EQ(out.status, 0) << out.output;
        EXPECT_NE(out.output.find("12 of the 12 are put in the CRC log's order, each by its CRC "
                                  "pair"),
                  std::string::npos)
            << out.output;
        EXPECT_EQ(ReadFile(File("copied.y4m")), decoded) << "the capture's order, as written";
        // The encoder's input pictures are the decoded ones: their pairs
        // are in the log too.
        ASSERT_EQ(y4m(copy, "ENCODER_INPUT", "copied.y4m").status, 0);
        EXPECT_EQ(ReadFile(File("copied.y4m")), encoded);
        CommandResult report = DumpTool("report '" + copy + "' -o '" + File("report.html") + "'");
        EXPECT_EQ(report.status, 0) << report.output;
        EXPECT_NE(ReadFile(File("report.html")).find("images: their times may not be the order"),
                  std::string::npos);
        // Without the log, the times and numbers are all there is, and it is said.
        std::filesystem::remove(copy + "/video_decode_image.crc");
        CommandResult alone = y4m(copy, "DECODER_OUTPUT", "copied.y4m");
        ASSERT_EQ(alone.status, 0) << alone.output;
        EXPECT_NE(alone.output.find("they are read in the order of their times and numbers; a "
                                    "copy that keeps the times (cp -p, tar) "
                                    "keeps their order"),
                  std::string::npos)
            << alone.output;
        EXPECT_EQ(ReadFile(File("copied.y4m")) == decoded, c.numbersSuffice);
    }
}

// The part of an HDR10+ JSON that says what the records hold and where:
// all of it but ToolInfo.
std::string Scenes(const std::string& json) {
    return json.substr(0, json.find("\"ToolInfo\""));
}

// HDR10+ records in scenes of 24 pictures put on a B-frame H.265 clip by
// the simulator's --hdr10plus (into the encoder's stream as SEI), and the
// stream played again: the simulator logs each record as its packet goes
// to the decoder, in decode order. With the run's decoder-input stream
// beside the log, hdr --json gives the records back in display order, as
// given; without it, in call order, which splits the scenes, and says so.
TEST_F(FieldCaptureTest, HdrRecordsOfABFrameStreamComeBackInDisplayOrder) {
    const std::string pattern = root_ + "/pattern";
    std::filesystem::create_directories(pattern);
    const std::string quiet = "KALVOR_LOG_LEVEL=F KALVOR_PARAM_DIR='" + root_ + "/param' ";
    ASSERT_EQ(RunCommand(quiet + "KALVOR_DUMP_DIR='" + pattern + "' " + KALVOR_CODEC_SIM +
                         " --size 64x48 --frames 48 --quiet")
                  .status,
              0);
    const std::string given = File("given.json");
    ASSERT_EQ(
        DumpTool("hdr --json '" + pattern + "/video_hdr_dyn_data.txt' > '" + given + "'").status,
        0);
    const std::string clip = MakeClip("clip.mkv",
                                      "-c:v libx265 -preset ultrafast -pix_fmt yuv420p10le "
                                      "-x265-params log-level=error:bframes=3:keyint=48");
    const std::string stream = File("hdr.hevc");
    ASSERT_EQ(RunCommand(quiet + "KALVOR_DUMP_DIR='" + pattern + "' " + KALVOR_CODEC_SIM +
                         " --input '" + clip + "' --frames 48 --fps 0 --quiet --hdr10plus '" +
                         given + "' --output '" + stream + "'")
                  .status,
              0);
    CommandResult played = Sim("--input '" + stream + "' --fps 0 --quiet --set setsave,0,1,1000,1");
    ASSERT_EQ(played.status, 0) << played.output;

    const std::string log = Dump("video_hdr_dyn_data.txt");
    // The braces keep standard error apart from the JSON.
    CommandResult back = RunCommand("{ " + Env() + KALVOR_DUMP_TOOL + " hdr --json '" + log +
                                    "' > '" + File("back.json") + "'; }");
    EXPECT_EQ(back.status, 0) << back.output;
    EXPECT_NE(back.output.find(": the records in display order, each given its picture from " +
                               std::string(kInput) + " (48 records)"),
              std::string::npos)
        << back.output;
    const std::string json = ReadFile(File("back.json"));
    EXPECT_TRUE(Scenes(json) == Scenes(ReadFile(given))) << "the records as given";
    EXPECT_NE(json.find("\"Order\": \"display order (each record's picture from " +
                        std::string(kInput) + ")\""),
              std::string::npos);
    const std::string page = File("report.html");
    ASSERT_EQ(DumpTool("report '" + root_ + "/dump' -o '" + page + "'").status, 0);
    EXPECT_NE(ReadFile(page).find(">picture (display order)</text>"), std::string::npos);

    // A log whose first lines are gone: the stream's SEI are no run of it
    // any more, so the call order stays, and why is said.
    const std::string whole = ReadFile(log);
    size_t cut = 0;
    for (int i = 0; i < 5; ++i) {
        cut = whole.find('\n', cut) + 1;
    }
    WriteFile(log, whole.substr(cut));
    CommandResult other = DumpTool("hdr '" + log + "'");
    EXPECT_NE(other.output.find(": the records in call order: the HDR10+ SEI of " +
                                std::string(kInput) + " are not the log's records\n"),
              std::string::npos)
        << other.output.substr(0, 2000);
    WriteFile(log, whole);
    std::filesystem::remove(Dump(kInput));
    CommandResult alone = DumpTool("hdr --json '" + log + "'");
    EXPECT_EQ(alone.status, 0);
    EXPECT_NE(alone.output.find("\"Order\": \"call order\""), std::string::npos);
    EXPECT_FALSE(Scenes(alone.output) == Scenes(ReadFile(given)))
        << "B-frames put records of one scene among the other's in decode order";
    ASSERT_EQ(DumpTool("report '" + root_ + "/dump' -o '" + page + "'").status, 0);
    EXPECT_NE(ReadFile(page).find(">record (call order)</text>"), std::string::npos);
}

// The order counts of an H.264 B-frame stream (POC type 0, as x264 writes
// it): before each picture an HDR10+ record whose targeted luminance is
// the picture's place in decode order. The display order hdr --json gives
// the records is the order ffprobe shows the pictures in.
TEST_F(FieldCaptureTest, HdrRecordsOfAnH264BFrameStreamFollowItsOrderCounts) {
    const std::string raw = MakeClip("raw.h264",
                                     "-c:v libx264 -preset ultrafast -bf 3 -g 40 "
                                     "-pix_fmt yuv420p -f h264");
    const std::string stream = ReadFile(raw);
    std::vector<size_t> packets;  // where each picture begins, in decode order
    {
        std::istringstream lines(RunCommand("ffprobe -v error -show_entries packet=pos -of "
                                            "csv=p=0 '" +
                                            raw + "' 2>/dev/null")
                                     .output);
        for (std::string line; std::getline(lines, line);) {
            packets.push_back(std::stoull(line));
        }
    }
    ASSERT_EQ(packets.size(), 75u);
    std::vector<size_t> shown;  // the decode places of the pictures as ffprobe shows them
    {
        std::istringstream lines(RunCommand("ffprobe -v error -show_entries frame=pkt_pos -of "
                                            "csv=p=0 '" +
                                            raw + "' 2>/dev/null")
                                     .output);
        // A frame's line may carry empty fields of its side data after the
        // position, and lines of their own.
        for (std::string line; std::getline(lines, line);) {
            if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) {
                continue;
            }
            const size_t at =
                std::find(packets.begin(), packets.end(), std::stoull(line)) - packets.begin();
            shown.push_back(at);
        }
    }
    ASSERT_EQ(shown.size(), 75u);
    ASSERT_NE(shown, std::vector<size_t>(std::begin(packets), std::end(packets)))
        << "B-frames: shown out of decode order";
    // Each packet with its record in front; the first packet's parameter
    // sets first.
    std::string marked;
    for (size_t i = 0; i < packets.size(); ++i) {
        const size_t end = i + 1 < packets.size() ? packets[i + 1] : stream.size();
        std::string packet = stream.substr(packets[i], end - packets[i]);
        Tools::Hdr10PlusRecord record = Testing::ProfileB();
        record.targetedSystemDisplayMaximumLuminance = static_cast<uint32_t>(1000 + i);
        const std::string sei = Testing::T35SeiNal("\x06", Testing::WriteHdr10Plus(record));
        size_t slice = 0;  // the first slice NAL unit's start code
        for (size_t at = packet.find(std::string("\0\0\1", 3)); at != std::string::npos;
             at = packet.find(std::string("\0\0\1", 3), at + 3)) {
            const int type = packet[at + 3] & 0x1f;
            if (type == 1 || type == 5) {
                slice = at > 0 && packet[at - 1] == '\0' ? at - 1 : at;
                break;
            }
        }
        marked += packet.substr(0, slice) + sei + packet.substr(slice);
    }
    WriteFile(File("marked.h264"), marked);
    CommandResult run =
        Sim("--input '" + File("marked.h264") + "' --fps 0 --quiet --set setsave,0,1,1000,1");
    ASSERT_EQ(run.status, 0) << run.output;
    CommandResult json = RunCommand("{ " + Env() + KALVOR_DUMP_TOOL + " hdr --json '" +
                                    Dump("video_hdr_dyn_data.txt") + "' 2>/dev/null; }");
    ASSERT_EQ(json.status, 0);
    EXPECT_NE(json.output.find("\"Order\": \"display order"), std::string::npos);
    std::vector<size_t> given;
    const std::regex luminance("\"TargetedSystemDisplayMaximumLuminance\": (\\d+)");
    for (std::sregex_iterator it(json.output.begin(), json.output.end(), luminance), end; it != end;
         ++it) {
        given.push_back(std::stoul((*it)[1].str()) - 1000);
    }
    EXPECT_EQ(given, shown);
}

}  // namespace
}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

// kalvor-codec-sim on real video through FFmpeg's libraries: the dump points
// of a real decoder and encoder, checked with ffprobe and kalvor-dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Hdr10PlusWriter.h"
#include "ProcessSupport.h"
#include "ToolTest.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {
namespace {

using Vendor::Kalvor::Testing::CommandResult;
using Vendor::Kalvor::Testing::ReadFile;
using Vendor::Kalvor::Testing::RunCommand;
using Vendor::Kalvor::Testing::WriteFile;

class ClipSimTest : public Testing::ToolTest {
protected:
    ClipSimTest() : ToolTest("clip-sim-") {}
    void SetUp() override {
        if (!RequireFfmpeg(true)) {
            return;
        }
        ToolTest::SetUp();
    }
    // A clip of `frames` frames of one of ffmpeg's sources (a lavfi graph).
    std::string MakeClip(const std::string& name, const std::string& encoding, int frames = 20,
                         const std::string& source = "testsrc2=size=96x64:rate=25") {
        const std::string path = root_ + "/" + name;
        CommandResult made =
            RunCommand("ffmpeg -v error -y -f lavfi -i " + source + " -frames:v " +
                       std::to_string(frames) + " " + encoding + " '" + path + "'");
        EXPECT_EQ(made.status, 0) << made.output;
        return path;
    }
    // Frames ffprobe decodes from `path`, "codec,count".
    std::string Probe(const std::string& path) {
        return RunCommand(
                   "ffprobe -v error -count_frames -show_entries "
                   "stream=codec_name,nb_read_frames -of csv=p=0 '" +
                   path + "'")
            .output;
    }
};

// An MP4 (length-prefixed NAL units): the decoder input dump is the Annex B
// stream the decoder got, the decoder output matches the CRC log, and the
// encoder's stream and the ROI lines come out once per picture.
TEST_F(ClipSimTest, RealDecoderAndEncoderAtTheDumpPoints) {
    const std::string clip =
        MakeClip("clip.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p");
    CommandResult run = Sim("--input '" + clip + "' --set setsave,0,1,12,1 --output '" + root_ +
                            "/out.h264' --roi '8,8,32,32,-4'");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("channel 0: 20 packets, 20 pictures, 0 HDR10+ blocks"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(Probe(Dump("mntn_usr_video_000_DECODER_INPUT_chan_0.bin")), "h264,12\n")
        << "the dumped packets play as they are";
    const size_t row = run.output.find("mntn_usr_video_000_DECODER_INPUT_chan_0.bin ");
    ASSERT_NE(row, std::string::npos) << run.output;
    EXPECT_EQ(run.output.substr(run.output.find('\n', row) - 3, 4), " 12\n")
        << "the summary counts access units, not the parameter sets' start codes\n"
        << run.output;
    EXPECT_EQ(Probe(root_ + "/out.h264"), "h264,20\n");
    const std::string output = Dump("mntn_usr_video_001_[96x64]_8bit_DECODER_OUTPUT_chan_0.yuv");
    CommandResult check = DumpTool("check '" + output + "'");
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find("12 captured frames: 12 match"), std::string::npos);
    std::string roi = ReadFile(Dump("video_roi_data.txt"));
    EXPECT_EQ(std::count(roi.begin(), roi.end(), '\n'), 20);
    EXPECT_EQ(roi.substr(0, 14), "8,8,32,32,-4\n8");
}

// Above 8 bits: P010 at the dump points, libx265 behind them.
TEST_F(ClipSimTest, TenBitHevcGoesOutAsP010) {
    const std::string clip = MakeClip(
        "clip10.mkv",
        "-c:v libx265 -preset ultrafast -pix_fmt yuv420p10le -x265-params log-level=error");
    CommandResult run =
        Sim("--input '" + clip + "' --set setsave,1,2,5,1 --output '" + root_ + "/out.hevc'");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Probe(root_ + "/out.hevc"), "hevc,20\n");
    const std::string output = Dump("mntn_usr_video_001_[96x64]_10bit_DECODER_OUTPUT_chan_0.yuv");
    EXPECT_EQ(std::filesystem::file_size(output), 5u * 96 * 64 * 3);
    EXPECT_EQ(DumpTool("check '" + output + "'").status, 0);
    EXPECT_TRUE(std::filesystem::exists(Dump("mntn_usr_video_002_[96x64]_ENCODER_INPUT.dump")));
}

// HDR10+ metadata rides in SEI messages (user_data_registered_itu_t_t35):
// put one before every picture of a raw H.264 stream, and each is logged.
TEST_F(ClipSimTest, Hdr10PlusMessagesReachTheHdrLog) {
    const std::string plain = MakeClip(
        "plain.h264", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -bsf:v h264_mp4toannexb", 6);
    const std::string stream = ReadFile(plain);
    // T.35: USA, provider 0x003C, provider-oriented code 0x0001, application 4.
    const std::string sei = std::string(
        "\0\0\0\1\x06\x04\x0c\xb5\x00\x3c\x00\x01\x04\x01\x02\x03\x00\x00\x03\x05\x80", 21);
    std::string withSei;
    for (size_t i = 0; i < stream.size(); ++i) {
        // Before each slice NAL unit (types 1 and 5), whichever start code it has.
        const bool three =
            i + 3 < stream.size() && stream.compare(i, 3, std::string("\0\0\1", 3)) == 0;
        const bool four =
            i + 4 < stream.size() && stream.compare(i, 4, std::string("\0\0\0\1", 4)) == 0;
        const size_t header = four ? i + 4 : i + 3;
        if ((three || four) && ((stream[header] & 0x1f) == 1 || (stream[header] & 0x1f) == 5)) {
            withSei += sei;
            withSei += stream.substr(i, header - i);
            i = header - 1;
            continue;
        }
        withSei += stream[i];
    }
    WriteFile(root_ + "/hdr.h264", withSei);
    CommandResult run = Sim("--input '" + root_ + "/hdr.h264' --fps 0");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("6 pictures, 6 HDR10+ blocks"), std::string::npos) << run.output;
    std::string hdr = ReadFile(Dump("video_hdr_dyn_data.txt"));
    // The payload without its emulation prevention byte.
    std::string line = "181 0 60 0 1 4 1 2 3 0 0 5 \n";
    std::string expected;
    for (int i = 0; i < 6; ++i) {
        expected += line;
    }
    EXPECT_EQ(hdr, expected);
}

// An H.265 prefix SEI NAL unit (type 39) of one user_data_registered_itu_t_t35
// message, emulation prevention put in as an encoder does.
std::string PrefixSei(const std::vector<uint8_t>& payload) {
    return Testing::T35SeiNal(std::string("\x4e\x01", 2), payload);
}

// `stream` (H.265, Annex B) with the next of `seis` before each picture's
// first slice (a VCL unit with first_slice_segment_in_pic_flag set).
std::string BeforeEachPicture(const std::string& stream, const std::vector<std::string>& seis) {
    std::string out;
    size_t next = 0;
    size_t copied = 0;
    for (size_t i = 0; i + 5 < stream.size(); ++i) {
        if (stream.compare(i, 3, std::string("\0\0\1", 3)) != 0) {
            continue;
        }
        const unsigned type = (static_cast<unsigned char>(stream[i + 3]) >> 1) & 0x3f;
        const bool firstSlice = (static_cast<unsigned char>(stream[i + 5]) & 0x80) != 0;
        if (type < 32 && firstSlice && next < seis.size()) {
            const size_t start = i > 0 && stream[i - 1] == '\0' ? i - 1 : i;
            out += stream.substr(copied, start - copied) + seis[next++];
            copied = start;
        }
    }
    EXPECT_EQ(next, seis.size()) << "a message for every picture";
    return out + stream.substr(copied);
}

// ffprobe's HDR10+ side data of each frame: each key with its values in
// the order printed, numerators only ("maxscl=3000/100000" is 3000).
using ProbedFields = std::map<std::string, std::vector<std::string>>;
std::vector<ProbedFields> ProbeHdr10Plus(const std::string& path) {
    const std::string text = RunCommand(
                                 "ffprobe -v error -show_frames -show_entries "
                                 "frame=side_data_list '" +
                                 path + "'")
                                 .output;
    std::vector<ProbedFields> frames;
    std::istringstream lines(text);
    bool inHdr = false;
    for (std::string line; std::getline(lines, line);) {
        if (line == "[FRAME]") {
            frames.emplace_back();
        } else if (line.find("side_data_type=") == 0) {
            inHdr = line.find("HDR10+") != std::string::npos;
        } else if (line == "[/SIDE_DATA]") {
            inHdr = false;
        } else if (inHdr && !frames.empty() && line.find('=') != std::string::npos) {
            const size_t equals = line.find('=');
            frames.back()[line.substr(0, equals)].push_back(
                line.substr(equals + 1, line.find('/') - equals - 1));
        }
    }
    return frames;
}

// The first `count` values of a key, as the JSON lists them.
std::string First(const ProbedFields& fields, const std::string& key, size_t count) {
    const auto found = fields.find(key);
    std::string text;
    for (size_t i = 0; found != fields.end() && i < count && i < found->second.size(); ++i) {
        text += (i == 0 ? "" : ", ") + found->second[i];
    }
    return text;
}

size_t Count(const ProbedFields& fields, const std::string& key) {
    const auto found = fields.find(key);
    return found == fields.end() ? 0 : std::stoul(found->second.front());
}

// What the JSON says of each record: key and value text ("[1, 2]" as "1, 2").
std::vector<std::map<std::string, std::string>> JsonEntries(const std::string& json) {
    std::vector<std::map<std::string, std::string>> entries;
    const std::regex field("\"(\\w+)\": (\\[([0-9, ]*)\\]|([0-9]+))");
    const size_t scenes = json.find("\"SceneInfo\"");
    const size_t summary = json.find("\"SceneInfoSummary\"");
    std::istringstream lines(json.substr(scenes, summary - scenes));
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (line == "    {") {
            entries.emplace_back();
        } else if (!entries.empty() && std::regex_search(line, match, field)) {
            entries.back()[match[1]] = match[3].matched ? match[3] : match[4];
        }
    }
    return entries;
}

// HDR10+ records, a different one for each picture, put into the SEI of an
// H.265 stream: the simulator logs each as it was written, and what
// kalvor-dump hdr reads from the log is what ffprobe reads from the stream.
// The JSON's fields are compared with ffprobe's directly; every other field
// through the records, whose bytes the log holds as written and whose
// table dump_hdr_test pins.
TEST_F(ClipSimTest, HdrOfTheLogIsWhatFfprobeReadsFromTheStream) {
    if (RunCommand("ffmpeg -hide_banner -encoders | grep -q libx265").status != 0) {
        GTEST_SKIP() << "ffmpeg has no libx265 to make the H.265 stream";
    }
    Tools::Hdr10PlusRecord brighter = Testing::ProfileB();
    brighter.targetedSystemDisplayMaximumLuminance = 1000;
    brighter.windows[0].maxscl[2] = 99000;
    brighter.windows[0].kneePointX = 4000;
    brighter.windows[0].bezierCurveAnchors.resize(3);
    const std::vector<Tools::Hdr10PlusRecord> records = {
        Testing::ProfileB(), Testing::ProfileB(), Testing::EveryField(), brighter, brighter,
        Testing::ProfileA()};
    // No B-frames: decoding order, the log's, is the order ffprobe shows.
    const std::string plain = MakeClip(
        "plain.hevc", "-c:v libx265 -preset ultrafast -x265-params log-level=error:bframes=0",
        static_cast<int>(records.size()));
    std::vector<std::string> seis;
    std::string expectedLog;
    for (const Tools::Hdr10PlusRecord& record : records) {
        const std::vector<uint8_t> bytes = Testing::WriteHdr10Plus(record);
        seis.push_back(PrefixSei(bytes));
        for (uint8_t byte : bytes) {
            expectedLog += std::to_string(byte) + " ";
        }
        expectedLog += "\n";
    }
    const std::string stream = root_ + "/hdr.hevc";
    WriteFile(stream, BeforeEachPicture(ReadFile(plain), seis));
    CommandResult run = Sim("--input '" + stream + "' --fps 0");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReadFile(Dump("video_hdr_dyn_data.txt")), expectedLog);

    const std::vector<ProbedFields> probed = ProbeHdr10Plus(stream);
    CommandResult json = DumpTool("hdr --json");
    ASSERT_EQ(json.status, 0) << json.output;
    auto entries = JsonEntries(json.output);
    ASSERT_EQ(probed.size(), records.size());
    ASSERT_EQ(entries.size(), records.size()) << json.output;
    for (size_t i = 0; i < records.size(); ++i) {
        const ProbedFields& p = probed[i];
        auto& e = entries[i];
        const std::string frame = "frame " + std::to_string(i);
        EXPECT_EQ(e["NumberOfWindows"], First(p, "num_windows", 1)) << frame;
        EXPECT_EQ(e["TargetedSystemDisplayMaximumLuminance"],
                  First(p, "targeted_system_display_maximum_luminance", 1))
            << frame;
        EXPECT_EQ(e["MaxScl"], First(p, "maxscl", 3)) << frame;
        EXPECT_EQ(e["AverageRGB"], First(p, "average_maxrgb", 1)) << frame;
        const size_t percentiles = Count(p, "num_distribution_maxrgb_percentiles");
        EXPECT_EQ(e["DistributionIndex"], First(p, "distribution_maxrgb_percentage", percentiles))
            << frame;
        EXPECT_EQ(e["DistributionValues"], First(p, "distribution_maxrgb_percentile", percentiles))
            << frame;
        // Window 0 carries a curve in every record here that has one, so
        // ffprobe's first knee point is window 0's.
        EXPECT_EQ(e["KneePointX"], First(p, "knee_point_x", 1)) << frame;
        EXPECT_EQ(e["KneePointY"], First(p, "knee_point_y", 1)) << frame;
        EXPECT_EQ(e["Anchors"],
                  First(p, "bezier_curve_anchors", Count(p, "num_bezier_curve_anchors")))
            << frame;
        EXPECT_EQ(e["SequenceFrameIndex"], std::to_string(i)) << frame;
    }
    EXPECT_NE(json.output.find("\"SceneFirstFrameIndex\": [0, 2, 3, 5],"), std::string::npos)
        << json.output;

    // The fields beyond the JSON, as FFmpeg reads them from the records.
    const ProbedFields& every = probed[2];
    const Tools::Hdr10PlusRecord& r = records[2];
    auto values = [](std::initializer_list<unsigned> list) {
        std::vector<std::string> text;
        for (unsigned v : list) {
            text.push_back(std::to_string(v));
        }
        return text;
    };
    EXPECT_EQ(every.at("application version"), values({r.applicationVersion}));
    EXPECT_EQ(every.at("targeted_system_display_actual_peak_luminance"),
              values({0, 1, 7, 8, 14, 15}));
    EXPECT_EQ(every.at("num_rows_mastering_display_actual_peak_luminance"), values({3}));
    EXPECT_EQ(every.at("mastering_display_actual_peak_luminance"), values({15, 9, 3, 0, 4, 12}));
    EXPECT_EQ(every.at("fraction_bright_pixels"), values({1, 1023, 0}));
    EXPECT_EQ(every.at("color_saturation_weight"), values({63, 8}));
    EXPECT_EQ(every.at("window_lower_right_corner_x"), values({65535, 65535}));
    EXPECT_EQ(every.at("window_lower_right_corner_y"), values({1078, 1077}));
    EXPECT_EQ(every.at("center_of_ellipse_x"), values({961, 962}));
    EXPECT_EQ(every.at("rotation_angle"), values({180, 255}));
    EXPECT_EQ(every.at("semimajor_axis_internal_ellipse"), values({101, 102}));
    EXPECT_EQ(every.at("semiminor_axis_external_ellipse"), values({299, 298}));
    EXPECT_EQ(every.at("overlap_process_option"), values({0, 1}));
    EXPECT_EQ(every.at("maxscl"), values({17830, 16895, 14252, 131071, 1, 99999, 0, 5, 0}));
    EXPECT_EQ(every.at("knee_point_x"), values({10, 4095}));
}

// HDR10+ for a clip that has none: the records of a JSON (here the
// pattern's, as hdr --json writes them) go with the pictures of their
// SequenceFrameIndex into the HDR log and into the SEI of the H.265 stream
// the encoder writes, where ffprobe reads them back; hdr --json of the log
// gives the JSON back.
TEST_F(ClipSimTest, Hdr10PlusJsonReachesTheLogAndTheEncodersStream) {
    if (RunCommand("ffmpeg -hide_banner -encoders | grep -q libx265").status != 0) {
        GTEST_SKIP() << "ffmpeg has no libx265 to make the 10-bit clip";
    }
    constexpr int kFrames = 12;
    ASSERT_EQ(Sim("--size 16x16 --frames " + std::to_string(kFrames)).status, 0);
    CommandResult grade = DumpTool("hdr --json");
    ASSERT_EQ(grade.status, 0) << grade.output;
    WriteFile(File("grade.json"), grade.output);
    std::filesystem::remove_all(root_ + "/dump");
    std::filesystem::create_directories(root_ + "/dump");

    const std::string clip = MakeClip("clip10.mp4",
                                      "-c:v libx265 -preset ultrafast -x265-params log-level=error "
                                      "-pix_fmt yuv420p10le",
                                      kFrames);
    const std::string out = File("out.hevc");
    CommandResult run = Sim("--input '" + clip + "' --fps 0 --hdr10plus '" + File("grade.json") +
                            "' --output '" + out + "'");
    ASSERT_EQ(run.status, 0) << run.output;
    CommandResult back = DumpTool("hdr --json");
    ASSERT_EQ(back.status, 0) << back.output;
    EXPECT_TRUE(back.output == grade.output) << "the log gives the JSON back";

    // ffprobe shows the pictures in their order, each with its record.
    const std::vector<ProbedFields> probed = ProbeHdr10Plus(out);
    auto entries = JsonEntries(grade.output);
    ASSERT_EQ(probed.size(), static_cast<size_t>(kFrames));
    ASSERT_EQ(entries.size(), static_cast<size_t>(kFrames));
    for (size_t i = 0; i < entries.size(); ++i) {
        const ProbedFields& p = probed[i];
        auto& e = entries[i];
        const std::string frame = "frame " + std::to_string(i);
        EXPECT_EQ(e["MaxScl"], First(p, "maxscl", 3)) << frame;
        EXPECT_EQ(e["AverageRGB"], First(p, "average_maxrgb", 1)) << frame;
        EXPECT_EQ(e["TargetedSystemDisplayMaximumLuminance"],
                  First(p, "targeted_system_display_maximum_luminance", 1))
            << frame;
        EXPECT_EQ(e["DistributionValues"], First(p, "distribution_maxrgb_percentile", 9)) << frame;
        EXPECT_EQ(e["KneePointX"], First(p, "knee_point_x", 1)) << frame;
        EXPECT_EQ(e["Anchors"], First(p, "bezier_curve_anchors", 9)) << frame;
    }
}

TEST_F(ClipSimTest, SeveralChannelsDumpApart) {
    const std::string clip =
        MakeClip("clip.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p");
    CommandResult run = Sim("--input '" + clip +
                            "' --channels 3 --channel 4 --set setsave,0,1,60,1 "
                            "--output '" +
                            root_ + "/out.h264' --fps 0");
    ASSERT_EQ(run.status, 0) << run.output;
    for (int channel = 4; channel < 7; ++channel) {
        const std::string c = std::to_string(channel);
        EXPECT_EQ(Probe(root_ + "/out-chan" + c + ".h264"), "h264,20\n") << c;
        EXPECT_EQ(std::filesystem::file_size(
                      Dump("mntn_usr_video_001_[96x64]_8bit_DECODER_OUTPUT_chan_" + c + ".yuv")),
                  20u * 96 * 64 * 3 / 2)
            << "every picture of channel " << c << ", whole";
        EXPECT_EQ(Probe(Dump("mntn_usr_video_000_DECODER_INPUT_chan_" + c + ".bin")), "h264,20\n");
    }
}

TEST_F(ClipSimTest, ErrorsNameTheFileAndWhatFailed) {
    WriteFile(root_ + "/empty.mp4", "");
    WriteFile(root_ + "/text.mp4", "not a video at all\n");
    const std::string audio = root_ + "/audio.wav";
    ASSERT_EQ(RunCommand("ffmpeg -v error -y -f lavfi -i sine=duration=0.1 '" + audio + "'").status,
              0);
    struct Case {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {"--input '" + root_ + "/missing.mp4'", 1,
         root_ + "/missing.mp4: cannot be opened as a video file: No such file or directory"},
        {"--input '" + root_ + "'", 1, root_ + ": a directory, not a video file"},
        {"--input '" + root_ + "/empty.mp4'", 1,
         root_ + "/empty.mp4: an empty file, not a video file"},
        {"--input '" + root_ + "/text.mp4'", 1,
         root_ + "/text.mp4: cannot be opened as a video file"},
        {"--input '" + audio + "'", 1, audio + ": holds no video stream"},
        {"--modules 0,1,12", 2,
         "bad value for --modules: '0,1,12' (three module numbers I,O,E, "
         "each at most 11)"},
        {"--output x.h264", 2, "--channels, --output and --roi need a video file as --input"},
    };
    for (const Case& c : cases) {
        CommandResult result = Sim(c.args);
        EXPECT_EQ(result.status, c.status) << c.args << "\n" << result.output;
        EXPECT_NE(result.output.find("kalvor-codec-sim: " + c.message), std::string::npos)
            << c.args << "\n"
            << result.output;
    }
}

// "--output -": the encoder's stream alone on standard output, the run's own
// lines on standard error; one channel only, as several write a file each.
TEST_F(ClipSimTest, EncoderStreamOnStandardOutput) {
    const std::string clip =
        MakeClip("clip.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p");
    // The braces keep standard error apart from the redirected output.
    CommandResult run = RunCommand("{ " + Env() + KALVOR_CODEC_SIM + " --input '" + clip +
                                   "' --output - --fps 0 > '" + root_ + "/out.h264'; }");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Probe(root_ + "/out.h264"), "h264,20\n");
    EXPECT_NE(run.output.find("channel 0: 20 packets, 20 pictures"), std::string::npos)
        << run.output;
    CommandResult two = Sim("--input '" + clip + "' --output - --channels 2");
    EXPECT_EQ(two.status, 2) << two.output;
    EXPECT_NE(two.output.find("kalvor-codec-sim: --output - takes one channel"), std::string::npos)
        << two.output;
}

// --set-for-run with the encoder's stream where it cannot go: into a pipe
// that closes early (head), where the write fails with EPIPE rather than the
// run being killed by SIGPIPE, or onto a full device. The switch is put back
// as the run ends, the run says so once (in its summary, or with its failure
// when it prints none), and its status is a failure.
TEST_F(ClipSimTest, SetForRunPutsTheSwitchBackOnceWhenTheOutputFails) {
    const std::string clip = MakeClip("clip.mp4",
                                      "-c:v libx264 -preset ultrafast -pix_fmt "
                                      "yuv420p",
                                      60, "testsrc2=size=320x240:rate=25");
    const std::string param = "KALVOR_PARAM_DIR='" + root_ + "/param' " + KALVOR_PARAM_TOOL;
    const std::string sim = Env() + KALVOR_CODEC_SIM + " --input '" + clip +
                            "' --fps 0 --set-for-run setsave,0,1,30,1 ";
    struct Case {
        const char* what;
        std::string command;  // prints "status N" of the simulator
        const char* failure;
    } cases[] = {
        {"a pipe that closes",
         "{ " + sim + "--output -; echo \"status $?\" >&2; } | head -c 1000 >/dev/null",
         "standard output: write failed"},
        {"standard output full", sim + "--output - >/dev/full; echo \"status $?\"",
         "standard output: write failed"},
        {"standard output full, quiet", sim + "--output - --quiet >/dev/full; echo \"status $?\"",
         "standard output: write failed"},
        {"a full device named", sim + "--output /dev/full; echo \"status $?\"",
         "/dev/full: write failed"},
    };
    const std::string putBack = "vendor.video.mntn put back to \"earlier\"";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunCommand(param + " set vendor.video.mntn earlier");
        CommandResult run = RunCommand("{ " + c.command + "; }");
        const size_t first = run.output.find(putBack);
        ASSERT_NE(first, std::string::npos) << run.output;
        EXPECT_EQ(run.output.find(putBack, first + 1), std::string::npos) << "said twice:\n"
                                                                          << run.output;
        EXPECT_NE(run.output.find(c.failure), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("status 1"), std::string::npos) << run.output;
        EXPECT_EQ(RunCommand(param + " get vendor.video.mntn").output, "earlier\n");
    }
}

// The encoder's last bytes reach the file only when it is closed: a full
// disk then is a failure, not a short stream reported as success.
TEST_F(ClipSimTest, EncoderOutputOnAFullDiskIsAFailure) {
    const std::string clip =
        MakeClip("clip.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p", 2);
    CommandResult run = Sim("--input '" + clip + "' --output /dev/full --quiet");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("kalvor-codec-sim: /dev/full: write failed"), std::string::npos)
        << run.output;
}

// A damaged packet in the middle still goes to DECODER_INPUT as it went to
// the decoder, and the channel plays on to the end.
TEST_F(ClipSimTest, DamagedPacketIsDumpedAndTheChannelGoesOn) {
    const std::string plain =
        MakeClip("plain.h264",
                 "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -bsf:v h264_mp4toannexb", 10);
    std::string stream = ReadFile(plain);
    for (size_t i = stream.size() / 2; i < stream.size() / 2 + 40 && i < stream.size(); ++i) {
        stream[i] = static_cast<char>(0x55);
    }
    WriteFile(root_ + "/damaged.h264", stream);
    CommandResult run = Sim("--input '" + root_ + "/damaged.h264' --set setsave,0,1,100,1");
    EXPECT_TRUE(run.status == 0 || run.status == 1) << run.output;
    EXPECT_EQ(ReadFile(Dump("mntn_usr_video_000_DECODER_INPUT_chan_0.bin")), stream)
        << "every packet, the damaged one too, as the decoder got it";
    EXPECT_NE(run.output.find(" pictures, "), std::string::npos) << run.output;
}

// An odd-sized picture (FFmpeg decodes 4:4:4 at 321x241 as it is) goes to
// the decoder's dumps as decoded and to the encoder padded to even sides,
// the last column and row repeated, said once in a warning; every picture
// counts.
TEST_F(ClipSimTest, OddSizedPicturesGoToTheEncoderPadded) {
    struct Case {
        std::string name;
        std::string encoding;
        size_t sample;  // bytes per sample at the dump points
        std::string codec;
    } cases[] = {
        {"odd.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv444p", 1, "h264"},
        {"odd.mkv",
         "-c:v libx265 -preset ultrafast -pix_fmt yuv444p10le -x265-params log-level=error", 2,
         "hevc"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(root_ + "/dump");
        std::filesystem::create_directories(root_ + "/dump");
        const std::string clip = MakeClip(c.name, c.encoding, 4, "testsrc=size=321x241:rate=25");
        ASSERT_FALSE(HasFailure());
        CommandResult run = Sim("--input '" + clip + "' --set setsave,1,2,4,1 --fps 0 --output '" +
                                root_ + "/out'");
        ASSERT_EQ(run.status, 0) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find("4 packets, 4 pictures"), std::string::npos) << run.output;
        const std::string warning = "kalvor-codec-sim: warning: " + clip +
                                    ": 321x241 pictures go to the encoder padded to 322x242";
        const size_t said = run.output.find(warning);
        EXPECT_NE(said, std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("warning:", said + warning.size()), std::string::npos)
            << "said once";
        EXPECT_EQ(Probe(root_ + "/out"), c.codec + ",4\n");

        const std::string bits = c.sample == 1 ? "8bit" : "10bit";
        const std::string decoded =
            ReadFile(Dump("mntn_usr_video_001_[321x241]_" + bits + "_DECODER_OUTPUT_chan_0.yuv"));
        const std::string encoded =
            ReadFile(Dump("mntn_usr_video_002_[322x242]_ENCODER_INPUT.dump"));
        const size_t chroma = 2 * 161 * 121 * c.sample;
        const size_t in = 321 * 241 * c.sample + chroma;
        const size_t out = 322 * 242 * c.sample + chroma;
        ASSERT_EQ(decoded.size(), 4 * in) << c.name;
        ASSERT_EQ(encoded.size(), 4 * out) << c.name;
        for (size_t f = 0; f < 4; ++f) {
            const std::string picture = decoded.substr(f * in, in);
            std::string padded;
            for (size_t y = 0; y < 242; ++y) {
                const std::string row =
                    picture.substr(std::min<size_t>(y, 240) * 321 * c.sample, 321 * c.sample);
                padded += row + row.substr(row.size() - c.sample);
            }
            padded += picture.substr(321 * 241 * c.sample);
            EXPECT_TRUE(encoded.compare(f * out, out, padded) == 0)
                << c.name << " picture " << f << ": the decoded one, its last column and row again";
        }
    }
}

// Below one picture in two seconds, a clip's own rate or --fps, the encoder
// stamps its stream in the clip's own time base.
TEST_F(ClipSimTest, SlowRatesUseTheClipsTimeBase) {
    const std::string slow = MakeClip("slow.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p",
                                      2, "testsrc2=size=96x64:rate=0.2");
    const std::string clip =
        MakeClip("clip.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p", 4);
    // One picture each, so that the run does not wait seconds for the next.
    for (const std::string& args :
         {"--input '" + slow + "' --frames 1", "--input '" + clip + "' --fps 0.3 --frames 1"}) {
        std::filesystem::remove(root_ + "/out.h264");
        CommandResult run = Sim(args + " --output '" + root_ + "/out.h264'");
        EXPECT_EQ(run.status, 0) << args << "\n" << run.output;
        EXPECT_NE(run.output.find("1 pictures"), std::string::npos) << run.output;
        EXPECT_EQ(Probe(root_ + "/out.h264"), "h264,1\n") << args;
    }
}

// A pipe is read once: the probe's demuxer plays on, so no packet is lost
// to a second open.
TEST_F(ClipSimTest, APipeIsReadOnce) {
    const std::string clip = MakeClip("clip.ts", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p");
    for (const char* input : {"-", "/dev/stdin"}) {
        std::filesystem::remove_all(root_ + "/dump");
        std::filesystem::create_directories(root_ + "/dump");
        CommandResult run = RunCommand("cat '" + clip + "' | " + Env() + KALVOR_CODEC_SIM +
                                       " --input " + input + " --set setsave,0,1,20,1 --fps 0");
        ASSERT_EQ(run.status, 0) << input << "\n" << run.output;
        EXPECT_NE(run.output.find("20 packets, 20 pictures"), std::string::npos) << run.output;
        EXPECT_EQ(Probe(Dump("mntn_usr_video_000_DECODER_INPUT_chan_0.bin")), "h264,20\n") << input;
    }
    CommandResult two =
        RunCommand("cat '" + clip + "' | " + Env() + KALVOR_CODEC_SIM + " --input - --channels 2");
    EXPECT_EQ(two.status, 2) << two.output;
    EXPECT_NE(two.output.find("kalvor-codec-sim: standard input: a pipe or device is read once"),
              std::string::npos)
        << two.output;
}

// An output that is the input clip (the same file under any name) is
// refused before anything is written: the clip, the store and the dump
// directory stay as they were.
TEST_F(ClipSimTest, AnOutputThatIsTheInputIsRefused) {
    const std::string clip =
        MakeClip("clip.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p", 4);
    const std::string bytes = ReadFile(clip);
    std::filesystem::create_hard_link(clip, root_ + "/link.mp4");
    for (const std::string& output : {clip, root_ + "/link.mp4"}) {
        CommandResult run =
            Sim("--input '" + clip + "' --output '" + output + "' --set setsave,0,1,5,1");
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("kalvor-codec-sim: " + output + " is one of the inputs"),
                  std::string::npos)
            << run.output;
        EXPECT_TRUE(ReadFile(clip) == bytes) << "the clip is whole";
    }
    EXPECT_FALSE(std::filesystem::exists(root_ + "/param")) << "the switch was not set";
    EXPECT_TRUE(std::filesystem::is_empty(root_ + "/dump"));
}

// A file name with control bytes is shown escaped, in an error as in a
// warning.
TEST_F(ClipSimTest, FileNamesInMessagesAreEscaped) {
    const std::string odd = MakeClip("odd\x1b[2Jname.mp4", "-c:v libx264 -pix_fmt yuv444p", 2,
                                     "testsrc=size=33x17:rate=25");
    ASSERT_FALSE(HasFailure());
    const std::string shown = root_ + "/odd\\x1b[2Jname.mp4";
    struct Case {
        std::string input;
        int status;
        std::string message;
    } cases[] = {
        {odd, 0, "kalvor-codec-sim: warning: " + shown + ": 33x17 pictures go to the encoder"},
        {odd + ".missing", 1, "kalvor-codec-sim: " + shown + ".missing: cannot be opened"},
    };
    for (const Case& c : cases) {
        CommandResult run = Sim("--input '" + c.input + "' --fps 0");
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << "no raw control byte";
    }
}

// --no-dump leaves the library out and does the same work: the encoder's
// stream is byte for byte the one of a run that dumps everything.
TEST_F(ClipSimTest, NoDumpDoesTheSameWork) {
    const std::string clip =
        MakeClip("clip.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p", 10);
    CommandResult dumping = Sim("--input '" + clip + "' --fps 0 --set setsave,0,1,20,1 --output '" +
                                root_ + "/dumping.h264'");
    ASSERT_EQ(dumping.status, 0) << dumping.output;
    std::filesystem::remove_all(root_ + "/dump");
    std::filesystem::create_directories(root_ + "/dump");
    CommandResult left =
        Sim("--input '" + clip + "' --fps 0 --no-dump --output '" + root_ + "/left.h264'");
    ASSERT_EQ(left.status, 0) << left.output;
    EXPECT_NE(left.output.find("10 packets, 10 pictures"), std::string::npos) << left.output;
    EXPECT_TRUE(std::filesystem::is_empty(root_ + "/dump"));
    EXPECT_TRUE(ReadFile(root_ + "/left.h264") == ReadFile(root_ + "/dumping.h264"));
}

// A clip's run draws its progress line on a terminal: pictures so far and
// what the switch does.
TEST_F(ClipSimTest, ProgressLineOnATerminal) {
    if (RunCommand("script -qc true /dev/null").status != 0) {
        GTEST_SKIP() << "script (util-linux) is needed for a pseudo-terminal";
    }
    const std::string clip =
        MakeClip("clip.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p", 6);
    CommandResult run = RunCommand("script -qc \"" + Env() + KALVOR_CODEC_SIM + " --input '" +
                                   clip + "' --fps 0 --set setsave,off\" /dev/null");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("\r\033[Kframe 6  "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("0 B dumped  switch: off"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

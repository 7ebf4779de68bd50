#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets from the library's worked
examples: switch values, log formats, store files and path formats, and the
tools' inputs: HDR10+ records, backups, Annex B streams, captures against
CRC logs, and files and names from a dump directory."""
import os
import struct
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")

SWITCH_VALUES = [
    "setsave,1,2,3", "setsave,2,30,1", "setsave,0,1,100,1", "setsave,3,3,50,0",
    "trace setsave,5,10,0", "setsave, 2,+30,1x", "setsave,1,2", "setsave,1,2,3,4,5",
    "setsave,5", "setsave,", "SETSAVE,1,2,3", "setsave,1,2,3,", "setsave,1,,3",
    "setsave,-1,5,1", "setsave,1,2147483648,1", "setsave,0x10,1,1", "",
]

LOG_FORMATS = [
    "VIDEO:[%{public}s]:[%{public}d] dump mode error: %{public}d",
    "VIDEO:[%{public}s]:[%{public}d] fopen file: %{public}s failed",
    "VIDEO:[%{public}s]:[%{public}d] fwrite file: %{public}s [write: %{public}d, size; %{public}u]",
    "VIDEO:[%{public}s]:[%{public}d] invalid dump param: %{public}s",
    "VIDEO:[%{public}s]:[%{public}d] dump module[%{public}d], dumpFrameCount[%{public}d], saveType[%{public}d]",
    "VIDEO:[%{public}s]:[%{public}d] dump in and out data, dumpFrameCount[%{public}d], saveType[%{public}d]",
    "VIDEO:[%{public}s]:[%{public}d] %{public}s:%{public}d check(%{public}s) error",
    "VIDEO:[%{public}s]:[%{public}d] dump video data has completed",
    "%{private}s %s %{public}05d %{public}*d %{public}.3s %% %{public",
]


def frame(module, size, width, height, channel, depth, port, buffer=1):
    return bytes([1]) + struct.pack("<iQIIiI", module, size, width, height, channel, depth) + \
        bytes([port, buffer])


def text(value):
    data = value.encode()
    return bytes([len(data)]) + data


def write(target, name, data):
    os.makedirs(os.path.join(ROOT, target), exist_ok=True)
    with open(os.path.join(ROOT, target, name), "wb") as out:
        out.write(data)


class Bits:
    """Bits written most significant first, as HDR10+ records are."""

    def __init__(self):
        self.bits = []

    def put(self, value, count):
        self.bits += [(value >> i) & 1 for i in range(count - 1, -1, -1)]

    def bytes(self):
        padded = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int("".join(map(str, padded[i:i + 8])), 2) for i in range(0, len(padded), 8))


def hdr10plus(luminance, percentiles, anchors, peak_table=None):
    """One window's record: country, provider and application codes of
    HDR10+, then the fields in the order of the syntax."""
    out = Bits()
    for value, count in [(0xB5, 8), (0x3C, 16), (1, 16), (4, 8), (1, 8), (1, 2), (luminance, 27)]:
        out.put(value, count)
    out.put(1 if peak_table else 0, 1)
    if peak_table:
        rows, cols, values = peak_table
        out.put(rows, 5)
        out.put(cols, 5)
        for value in values:
            out.put(value, 4)
    for value in (17830, 16895, 14252, 1037):
        out.put(value, 17)
    out.put(len(percentiles), 4)
    for percentage, percentile in percentiles:
        out.put(percentage, 7)
        out.put(percentile, 17)
    out.put(1, 10)
    out.put(0, 1)
    out.put(1 if anchors else 0, 1)
    if anchors:
        out.put(10, 12)
        out.put(20, 12)
        out.put(len(anchors), 4)
        for anchor in anchors:
            out.put(anchor, 10)
    out.put(0, 1)
    return out.bytes()


HDR_RECORDS = [
    hdr10plus(400, list(zip([1, 5, 10, 25, 50, 75, 90, 95, 99], [0, 0, 3, 3, 4, 4, 5, 7, 10])),
              [102, 205, 307, 410, 512, 614, 717, 819, 922]),
    hdr10plus(0, [(1, 0), (50, 4), (99, 10)], []),
    hdr10plus(1000, [(50, 4)], [512], (2, 2, [1, 7, 8, 15])),
]

BACKUPS = [
    "# kalvor-param parameters\nvendor.video.mntn = setsave,0,1,30,1\n",
    "# kalvor-param parameters\ndebug.note = two\\nlines, a backslash \\\\ and a byte \\x1b\n"
    "empty.value =\n\n# a comment\nx = y",
    "a = 1\nb = 2\na = 3\n",
]


def nal(*header):
    return b"\0\0\1" + bytes(header) + b"\x11\x22\x33"


H264 = b"\0" + nal(0x67, 0x42, 0x00) + nal(0x68, 0xce, 0x38) + nal(0x65, 0x88) + nal(0x41, 0x9a)
H265 = b"\0" + nal(0x40, 0x01, 0x0c) + nal(0x42, 0x01, 0x01) + nal(0x44, 0x01, 0xc1) + \
    nal(0x26, 0x01, 0xaf) + nal(0x02, 0x01, 0x30)


def crc_lines(first, pairs):
    return "".join("frame[%d]-Luma: %08x\nframe[%d]-Chroma: %08x\n" % (first + n, y, first + n, c)
                   for n, (y, c) in enumerate(pairs)).encode()


def alignment(budget, letters, log, capture):
    """The capture and the log as letters (a = 0), as the harness takes them."""
    code = [ord(c) - ord("a") for c in log + capture]
    return struct.pack("<HBBB", budget - 1, letters - 1, len(log), len(capture)) + bytes(code)


def placement(letters, log, capture):
    """A per-image capture and its log as letters (a = 0), as the harness takes them."""
    code = [ord(c) - ord("a") for c in log + capture]
    return struct.pack("<BHB", letters - 1, len(log), len(capture)) + bytes(code)


def padded(width, height, layout, extra_stride, extra_rows, frames):
    """A picture of a padded buffer and `frames` of its buffers (layouts nv12, p010, i420,
    nv21 are 0 to 3), each byte its offset."""
    luma_row = width * (2 if layout == 1 else 1)
    stride = luma_row + extra_stride
    rows = height + extra_rows
    chroma = stride * ((rows + 1) // 2)
    size = frames * (stride * rows + chroma)
    return bytes([width - 1, height - 1, layout, extra_stride, extra_rows]) + \
        bytes(i % 251 for i in range(size))


HDR10PLUS_JSON = (
    '{"JSONInfo": {"HDR10plusProfile": "B", "Version": "1.0"}, "SceneInfo": [{'
    '"BezierCurveData": {"Anchors": [102, 205, 307], "KneePointX": 10, "KneePointY": 20}, '
    '"LuminanceParameters": {"AverageRGB": 1037, "LuminanceDistributions": {'
    '"DistributionIndex": [1, 50, 99], "DistributionValues": [0, 4, 10]}, '
    '"MaxScl": [17830, 16895, 14252]}, "NumberOfWindows": 1, '
    '"TargetedSystemDisplayMaximumLuminance": 400, "SceneFrameIndex": 0, "SceneId": 0, '
    '"SequenceFrameIndex": 0}], "SceneInfoSummary": {"SceneFirstFrameIndex": [0], '
    '"SceneFrameNumbers": [1]}}')


def placement_and_reader_seeds():
    write("image_placement", "black_intro", placement(4, "aaaaaaaabcd", "aaaaaaaaaaab"))
    write("image_placement", "two_channels", placement(8, "abcdefgh", "badcfehg"))
    write("image_placement", "changed_and_repeats", placement(4, "abcabc", "axcaabcx"))
    write("padded_readers", "nv12_stride", padded(6, 4, 0, 10, 2, 2))
    write("padded_readers", "p010_rows", padded(4, 3, 1, 4, 5, 1))
    write("padded_readers", "i420_odd", padded(5, 3, 2, 3, 1, 2))
    write("padded_readers", "nv21_cut", padded(4, 2, 3, 4, 0, 1)[:40])
    write("json_reader", "hdr10plus", HDR10PLUS_JSON.encode())
    write("json_reader", "bom_and_escapes",
          b'\xef\xbb\xbf{"a": [1, -2.5e3, true, null], "b": "q\\"\\u00e9\\ud83d\\ude00"}')
    write("json_reader", "duplicate_name", b'{"SceneInfo": [], "SceneInfo": []}')
    write("json_reader", "latin1_string", b'{"JSONInfo": {"Version": "1.0\xe9"}}')
    values = [v.encode() for v in SWITCH_VALUES[:8]] + [
        b"setsave,1,2,3\x1b[2J", b"setsave,\xc2\x9b1,2,3", b"setsave,12,1,1\xff", b"setsave,0,0,1"]
    for i, raw in enumerate(values):
        name = b"vendor.video.mtnn"
        write("switch_advice", "advice%02d" % i,
              bytes([i & 3]) + bytes([len(name)]) + name + text("setsave,1,2,3") + raw)


def more_seeds():
    for i, record in enumerate(HDR_RECORDS):
        write("hdr10plus_record", "record%02d" % i, record)
    for i, text in enumerate(BACKUPS):
        write("param_backup", "backup%02d" % i, text.encode())
    write("annex_b", "h264_in_threes", bytes([2, 3, 1]) + H264)
    write("annex_b", "h265_bytewise", bytes([1, 1]) + H265)
    write("annex_b", "both_codecs", bytes([0]) + H264 + H265)
    write("crc_alignment", "black_intro", alignment(16, 4, "aaabcbcbcb", "a" + "e" * 20))
    write("crc_alignment", "one_of_two_channels", alignment(4096, 8, "abcdefgh", "aceg"))
    write("crc_alignment", "anchored", alignment(16, 8, "aaaabcdaaa", "aabcdaa"))
    write("tool_readers", "y4m", bytes([0]) + b"YUV4MPEG2 W4 H2 F25:1 Ip A1:1 C420jpeg\nFRAME\n" +
          bytes(12))
    write("tool_readers", "y4m_10bit", bytes([0]) + b"YUV4MPEG2 W2 H2 C420p10 XYSCSS=420P10\nFRAME\n" +
          bytes(12))
    write("tool_readers", "crc_log", bytes([1]) + crc_lines(7, [(0x9e4b0c7d, 0xf3a1b2), (1, 2)]) +
          b"frame[9]-Luma: 0000000\nnoise\n")
    hdr_lines = "".join(" ".join(str(b) for b in record) + " \n" for record in HDR_RECORDS)
    write("tool_readers", "hdr_log", bytes([2]) + hdr_lines.encode() + b"\n181 0 60\n12 x\n7")
    placement_and_reader_seeds()
    for i, name in enumerate(["mntn_usr_video_001_[1920x1080]_10bit_DECODER_OUTPUT_chan_3.yuv",
                              "mntn_usr_002_img_[32x16]_0001_ENCODER_INPUT.yuv",
                              "mntn_usr_video_000_DECODER_INPUT_chan_0.bin",
                              "video_decode_image.crc"]):
        write("tool_readers", "name%02d" % i, bytes([3]) + name.encode())


def main():
    for i, value in enumerate(SWITCH_VALUES):
        data = bytes([0]) + text(value)
        for port in range(3):
            data += frame(1, 64, 640, 480, 3, 8, port) + frame(2, 16, 352, 288, 0, 10, port)
        data += bytes([4, 1]) + struct.pack("<IIII", 0x9e4b0c7d, 0xf3a1b2, 0xc2d4e6f8, 0xb1c2d3e) + bytes([1])
        data += bytes([2]) + text("\x01\x00\x80\xff") + bytes([1])
        data += bytes([3]) + text("abc")
        write("dump_switch", "example%02d" % i, data)
    for i, fmt in enumerate(LOG_FORMATS):
        write("log_render", "format%02d" % i, bytes([0]) + text("SaveDataToFile") + fmt.encode())
    write("param_store", "empty", b"")
    write("param_store", "magic_only", bytes([0, 17]) + b"vendor.video.mntn" + b"KALVPARM")
    value = b"setsave,0,1,30,1".ljust(96, b"\0")
    slot = struct.pack("<IBBBx", 4, 17, 16, 16) + b"vendor.video.mntn".ljust(96, b"\0") + value + value
    write("param_store", "overlay_one_slot",
          bytes([1, 17]) + b"vendor.video.mntn" + struct.pack("<II", 1, 1) + bytes(32) + slot)
    for i, (dest, count, mode) in enumerate([(256, 255, 0), (256, 255, 1), (128, 0, 2), (16, 8, 3), (64, 63, 4)]):
        write("bounded_format", "case%02d" % i,
              struct.pack("<HHB", dest, count, mode) + text("/data/log/dump") + text("DECODER_OUTPUT") +
              struct.pack("<iIII", 2, 640, 480, 1) + b"frame[%d] literal text")
    more_seeds()
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets from the library's worked
examples: switch values, log formats, store files and path formats."""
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
    return 0


if __name__ == "__main__":
    sys.exit(main())

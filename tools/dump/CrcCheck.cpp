#include "CrcCheck.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

// How far ahead a dropped run of frames is looked for.
constexpr uint64_t kLookAhead = 64;
// How many captured frames are tried as the anchor of the alignment, and
// how many log positions of one CRC pair (static pictures repeat theirs).
constexpr uint64_t kAnchors = 64;
constexpr size_t kPositionsPerPair = 16;

uint64_t Key(const FrameCrc& crc) {
    return (uint64_t{crc.luma} << 32) | crc.chroma;
}

// Capture frame i and log entry p agree, and so do the frames after them
// where both have one: one equal pair alone could be a repeated picture.
bool Agree(const std::vector<FrameCrc>& capture, const std::vector<LogFrame>& log, uint64_t i,
           uint64_t p) {
    if (i >= capture.size() || p >= log.size() || !(capture[i] == log[p].crc)) {
        return false;
    }
    return i + 1 >= capture.size() || p + 1 >= log.size() || capture[i + 1] == log[p + 1].crc;
}

}  // namespace

Tools::Status ReadCrcLog(const std::string& path, std::vector<LogFrame>& frames,
                         uint64_t& ignored) {
    std::ifstream in(path);
    if (!in) {
        return Tools::Status::Failure(path + ": " + std::strerror(errno));
    }
    ignored = 0;
    bool pending = false;  // a luma line waits for its chroma line
    LogFrame current;
    for (std::string line; std::getline(in, line);) {
        unsigned long long number = 0;
        char plane[8] = {};
        unsigned int value = 0;
        int used = 0;
        if (std::sscanf(line.c_str(), "frame[%llu]-%7[A-Za-z]: %8x%n", &number, plane, &value,
                        &used) != 3 ||
            static_cast<size_t>(used) != line.size()) {
            ++ignored;
            continue;
        }
        if (std::strcmp(plane, "Luma") == 0) {
            ignored += pending ? 1 : 0;
            current.number = number;
            current.crc.luma = value;
            pending = true;
        } else if (std::strcmp(plane, "Chroma") == 0 && pending && number == current.number) {
            current.crc.chroma = value;
            frames.push_back(current);
            pending = false;
        } else {
            ++ignored;
        }
    }
    return Tools::Status::Ok();
}

bool AlignWithLog(const std::vector<FrameCrc>& capture, const std::vector<LogFrame>& log,
                  std::vector<CheckStep>& steps) {
    std::map<uint64_t, std::vector<uint64_t>> positions;
    for (uint64_t p = 0; p < log.size(); ++p) {
        std::vector<uint64_t>& at = positions[Key(log[p].crc)];
        if (at.size() < kPositionsPerPair) {
            at.push_back(p);
        }
    }
    // The anchor: the first captured frame that agrees with the log (it and
    // the frame after it), at the place where most of the frames after it
    // agree too, for a picture that repeats.
    bool found = false;
    uint64_t anchor = 0;
    uint64_t anchorAt = 0;
    uint64_t bestScore = 0;
    for (uint64_t a = 0; a < capture.size() && a < kAnchors && !found; ++a) {
        auto at = positions.find(Key(capture[a]));
        if (at == positions.end()) {
            continue;
        }
        for (uint64_t p : at->second) {
            if (!Agree(capture, log, a, p)) {
                continue;
            }
            uint64_t score = 0;
            for (uint64_t k = 0; a + k < capture.size() && p + k < log.size(); ++k) {
                score += capture[a + k] == log[p + k].crc ? 1 : 0;
            }
            if (!found || score > bestScore) {
                found = true;
                anchor = a;
                anchorAt = p;
                bestScore = score;
            }
        }
    }
    if (!found) {
        return false;
    }
    // Captured frames before the anchor agree with nothing: set against the
    // log frames before the anchor's, where there are such, as mismatches.
    for (uint64_t k = 0; k < anchor; ++k) {
        if (anchorAt + k >= anchor) {
            steps.push_back({CheckStep::kMismatch, k, anchorAt + k - anchor});
        } else {
            steps.push_back({CheckStep::kNotInLog, k, 0});
        }
    }
    uint64_t i = anchor;
    uint64_t p = anchorAt;
    while (i < capture.size()) {
        if (p >= log.size()) {
            steps.push_back({CheckStep::kNotInLog, i++, 0});
            continue;
        }
        if (capture[i] == log[p].crc) {
            steps.push_back({CheckStep::kMatch, i++, p++});
            continue;
        }
        // Frames dropped from the capture (the log goes on ahead) or frames
        // the log lacks (the capture goes on ahead): the nearest resync wins.
        uint64_t skip = 0;
        bool logAhead = false;
        for (uint64_t d = 1; d <= kLookAhead && skip == 0; ++d) {
            if (Agree(capture, log, i, p + d)) {
                skip = d;
                logAhead = true;
            } else if (Agree(capture, log, i + d, p)) {
                skip = d;
            }
        }
        if (skip == 0) {
            steps.push_back({CheckStep::kMismatch, i++, p++});
        } else if (logAhead) {
            for (uint64_t d = 0; d < skip; ++d) {
                steps.push_back({CheckStep::kMissingFromCapture, 0, p++});
            }
        } else {
            for (uint64_t d = 0; d < skip; ++d) {
                steps.push_back({CheckStep::kNotInLog, i++, 0});
            }
        }
    }
    return true;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

/*
 * Turns a finished ChannelReport into words for a terminal and into JSON for programs. ChannelText
 * puts together one line from each kind of evidence, VerdictText gives the verdict alone, and
 * ChannelJson writes the same evidence under fixed keys. Each kind of evidence has a flag,
 * `checked` or `made`, that must be read first: when it is false, its whyNot is given in place of
 * the results. Nothing is decided or changed here, so the text and the JSON have to pick the same
 * fields for the same case.
 */
#include "dump/triage/TriageText.h"

#include <cstdio>

#include "cli/TerminalText.h"
#include "formats/DumpName.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", value);
    return text;
}

// Equal planes have no error and so no finite PSNR, hence the word in place of a number: "PSNR Y
// 41.24 dB U identical V identical".
std::string Psnr(const PlanePsnr& psnr) {
    const char* names[] = {"Y", "U", "V"};
    std::string text = "PSNR";
    for (int plane = 0; plane < 3; ++plane) {
        text += std::string(" ") + names[plane] + " " +
                (psnr.identical[plane] ? "identical" : Number(psnr.db[plane]) + " dB");
    }
    return text;
}

// Matches the strings of Pattern(), which also go into the JSON as they are. Any string other than
// the two tested gets the last wording, so a new or renamed pattern would be described as a region
// without notice.
std::string PatternText(const ChannelReport& report) {
    const std::string pattern = report.Pattern();
    if (pattern == "whole") {
        return "every block at once: a layout or format fault";
    }
    if (pattern == "chroma") {
        return "chroma alone: a chroma fault";
    }
    return "from one region: an error in the stream or in a reference picture";
}

std::string StreamLine(const ChannelReport& report) {
    const StreamEvidence& stream = report.stream;
    if (!stream.checked) {
        return "not checked: " + stream.whyNot;
    }
    const StreamMatch& match = stream.match;
    std::string line = std::to_string(match.dumpUnits) +
                       " access units from the clip's access unit " + std::to_string(match.start) +
                       " (of " + std::to_string(match.sourceUnits) +
                       "): " + std::to_string(match.matched) + " identical";
    if (match.faultCount == 0) {
        return line;
    }
    line +=
        ", " + std::to_string(match.faultCount) + (match.faultCount == 1 ? " fault" : " faults");
    // Three limits apply: with 250 faults the line says 250, the match stores the first 100, the
    // line spells out 5, and the JSON lists the 100.
    for (size_t i = 0; i < match.faults.size() && i < 5; ++i) {
        const UnitFault& fault = match.faults[i];
        line += "; dump unit " + std::to_string(fault.dumpUnit) + " (byte " +
                std::to_string(fault.offset) + "): clip unit " + std::to_string(fault.sourceUnit) +
                (fault.count > 1 ? " and " + std::to_string(fault.count - 1) + " more" : "") + " " +
                UnitFaultName(fault.kind) + ", NAL units " + fault.types;
    }
    return line;
}

std::string ReferenceLine(const ChannelReport& report) {
    const ReferenceEvidence& reference = report.reference;
    if (!reference.made) {
        return "not made: " + reference.whyNot;
    }
    // Reference picture 0 is capture frame `offset`.
    const std::string placed =
        reference.offset >= 0 ? "picture 0 is capture frame " + std::to_string(reference.offset)
                              : "capture frame 0 is picture " + std::to_string(-reference.offset);
    std::string line = std::to_string(reference.decoded) + " pictures decoded, " +
                       std::to_string(reference.compared) + " set against the capture (" + placed +
                       ", by " + (reference.placedByCrc ? "CRC" : "the best match") + "): ";
    // anyBad decides, not firstBad, because frame 0 is a valid first bad frame.
    if (!reference.anyBad) {
        return line + "bit-exact";
    }
    // Planes, PSNR and greatest difference are those of the first bad frame alone, though the line
    // gives the whole range of bad frames.
    return line + std::to_string(reference.badFrames) + " differ, from frame " +
           std::to_string(reference.firstBad) + " (to " + std::to_string(reference.lastBad) +
           "), in " + PlanesText(reference.firstDiff.planes) + ", " +
           Psnr(reference.firstDiff.psnr) + ", by up to " +
           std::to_string(reference.firstDiff.maxDifference);
}

std::string LogLine(const ChannelReport& report) {
    const LogEvidence& log = report.log;
    if (!log.checked) {
        return "not used: " + log.whyNot;
    }
    // Stays empty without a mismatch. The filled text is 51 characters, so 96 bytes hold it; %08x
    // keeps leading zeros, so CRCs line up with eight-digit ones.
    char crcs[96] = "";
    if (log.anyMismatch) {
        std::snprintf(crcs, sizeof(crcs), " (capture %08x %08x, log %08x %08x)", log.captured.luma,
                      log.captured.chroma, log.logged.luma, log.logged.chroma);
    }
    std::string line = std::to_string(log.match) + " match, " + std::to_string(log.mismatch) +
                       " mismatch, " + std::to_string(log.notInLog) + " not in the log";
    if (log.anyMismatch) {
        line += "; first mismatch frame " + std::to_string(log.firstMismatch) + ", log frame " +
                std::to_string(log.logFrame) + crcs;
        const ReferenceEvidence& reference = report.reference;
        // The reference's CRC belongs to its own first bad frame, so it is set against the log's
        // just when both name the same frame. If they agree, the log and the reference stand
        // together against the capture.
        if (reference.made && reference.anyBad && reference.firstBad == log.firstMismatch) {
            line += reference.referenceCrc == log.logged
                        ? "; the log's CRCs are the reference's"
                        : "; the log's CRCs are not the reference's";
        }
    }
    return line;
}

// Returns an empty string when there is no reference decode or no bad frame; ChannelText then
// leaves line (d) out.
std::string WhereLine(const ChannelReport& report) {
    const ReferenceEvidence& reference = report.reference;
    if (!reference.made || !reference.anyBad) {
        return "";
    }
    const FrameDiff& diff = reference.firstDiff;
    std::string line = "frame " + std::to_string(reference.firstBad) + ": " +
                       std::to_string(diff.badBlocks) + " of " +
                       std::to_string(uint64_t{diff.blocksWide} * diff.blocksHigh) +
                       " blocks of 16x16 (" + PlanesText(diff.planes) + "), " + PatternText(report);
    if (!reference.spread.empty()) {
        line += "; then";
        // Shows how the count of bad blocks develops over the frames. Of 20 steps the first 8 are
        // written, then the last one after the dots, so the line stays short but still tells how
        // it ended.
        for (size_t i = 0; i < reference.spread.size() && i < 8; ++i) {
            line += std::string(i == 0 ? " " : ", ") + "frame " +
                    std::to_string(reference.spread[i].frame) + ": " +
                    std::to_string(reference.spread[i].blocks);
        }
        if (reference.spread.size() > 8) {
            line += ", ... frame " + std::to_string(reference.spread.back().frame) + ": " +
                    std::to_string(reference.spread.back().blocks);
        }
    }
    // keyFrame and keyFrameClean have meaning just when a key frame was reached after the first
    // bad frame.
    if (reference.reachedKeyFrame) {
        line += "; the key frame at " + std::to_string(reference.keyFrame) +
                (reference.keyFrameClean ? " is clean" : " still differs");
    }
    return line;
}

std::string HashLine(const ChannelReport& report) {
    const HashEvidence& hashes = report.hashes;
    if (!hashes.checked) {
        return "not checked: " + hashes.whyNot;
    }
    const HashTally& tally = hashes.tally;
    std::string line = std::string(Tools::HashKindName(hashes.kind)) + ", " +
                       std::to_string(hashes.hashed) +
                       " pictures hashed: " + std::to_string(tally.compared) + " frames checked, " +
                       std::to_string(tally.compared - tally.bad) + " agree";
    // Builds the line anew from the luma counts, so a frame whose chroma alone disagrees counts as
    // agreeing. With 300 compared, 12 bad and none bad in luma, it says 300 agree where the full
    // check would say 288. ChannelJson makes the same choice for "disagree" and "first_bad", and
    // the two must stay alike.
    if (hashes.lumaOnly) {
        line = std::string(Tools::HashKindName(hashes.kind)) + ", " +
               std::to_string(hashes.hashed) +
               " pictures hashed, luma alone weighed: " + std::to_string(tally.compared) +
               " frames checked, " + std::to_string(tally.compared - tally.LumaBad()) + " agree";
        if (tally.LumaBad() != 0) {
            line += ", " + std::to_string(tally.LumaBad()) + " disagree from frame " +
                    std::to_string(tally.firstLumaBad);
        }
    } else if (tally.bad != 0) {
        line += ", " + std::to_string(tally.bad) + " disagree from frame " +
                std::to_string(tally.firstBad) + " (" + PlanesText(tally.planes) + ")";
    }
    if (hashes.droppedUnshown != 0) {
        line += "; " + DroppedUnshownText(hashes);
    }
    return line;
}

}  // namespace

// Joins the evidence lines under a heading with the channel's files. The heading and lines (a) to
// (c) and the hashes are there in every case, with a reason where nothing was checked; the others
// appear when they have something to say. `maps` adds the block map of the first bad frame.
std::string ChannelText(const ChannelReport& report, bool maps) {
    const ChannelFiles& files = report.files;
    std::string text =
        "channel " + std::to_string(files.channel) + ": " +
        (files.output.empty() ? std::string("no decoder-output capture")
                              : Tools::TerminalText(Tools::BaseName(files.output)) + " (" +
                                    std::to_string(report.captured) + " frames)") +
        ", " +
        (files.input.empty() ? std::string("no decoder-input dump")
                             : Tools::TerminalText(Tools::BaseName(files.input))) +
        "\n";
    text += "  (a) stream: " + StreamLine(report) + "\n";
    text += "  (b) reference decode: " + ReferenceLine(report) + "\n";
    text += "  (c) CRC log: " + LogLine(report) + "\n";
    const std::string where = WhereLine(report);
    if (!where.empty()) {
        text += "  (d) where: " + where + "\n";
    }
    text += "  picture hashes: " + HashLine(report) + "\n";
    // Starts at 1, so the first undecided reason is not in this list. ChannelJson uses that one as
    // the evidence when there are no findings.
    for (size_t i = 1; i < report.undecided.size(); ++i) {
        text += "  also undecided: " + report.undecided[i] + "\n";
    }
    if (maps && report.reference.made && report.reference.anyBad) {
        text += "  blocks of frame " + std::to_string(report.reference.firstBad) +
                " ('Y' luma differs, 'C' chroma alone):\n";
        const std::string map = BlockMapText(report.reference.firstDiff);
        size_t start = 0;
        // Indents the map row by row. Each row, the last included, must end in a newline: without
        // one, find() gives npos, `end + 1` wraps to 0 and the loop starts over. The loop over the
        // map in ChannelJson needs the same.
        while (start < map.size()) {
            const size_t end = map.find('\n', start);
            text += "    " + map.substr(start, end - start) + "\n";
            start = end + 1;
        }
    }
    return text;
}

std::string VerdictText(const ChannelReport& report) {
    return "channel " + std::to_string(report.files.channel) + ": " + report.VerdictLine();
}

// Builds one object for the channel, and the writer is returned with that object closed. Every
// Object and Array needs its own End, in the order of nesting: one too few or too many would put
// the later keys into the wrong object. Values in an array are written with a null key.
Tools::JsonWriter ChannelJson(const ChannelReport& report) {
    Tools::JsonWriter json;
    json.Object()
        .Signed("channel", report.files.channel)
        .FileName("output", report.files.output)
        .FileName("input", report.files.input)
        .Unsigned("captured", report.captured)
        .Text("verdict", report.VerdictKey());
    // The first finding is repeated at the top level, so a reader can take place and evidence
    // without opening the "findings" array. Without findings, "unit" and "at" are null, and the
    // evidence is the first undecided reason, or an empty text.
    if (!report.findings.empty()) {
        const Finding& first = report.findings.front();
        json.Text("unit", first.accessUnit ? "access_unit" : "frame")
            .Unsigned("at", first.frame)
            .Text("evidence", first.evidence);
    } else {
        json.Null("unit").Null("at").Text("evidence",
                                          report.undecided.empty() ? "" : report.undecided[0]);
    }
    json.Array("findings");
    for (const Finding& finding : report.findings) {
        json.Object()
            .Text("place", PlaceKey(finding.place))
            .Text("unit", finding.accessUnit ? "access_unit" : "frame")
            .Unsigned("at", finding.frame)
            .Text("evidence", finding.evidence)
            .End();
    }
    json.End();
    const StreamEvidence& stream = report.stream;
    // The section is present in every case: with the results when checked, else with "why_not"
    // alone. The sections below do the same.
    json.Object("stream").Bool("checked", stream.checked);
    if (stream.checked) {
        json.Unsigned("start", stream.match.start)
            .Unsigned("units", stream.match.dumpUnits)
            .Unsigned("matched", stream.match.matched)
            .Unsigned("faults", stream.match.faultCount);
        json.Array("first_faults");
        // Goes through every stored fault, not the five of the text. "faults" above is the full
        // count, so a reader can tell when this list was cut.
        for (const UnitFault& fault : stream.match.faults) {
            json.Object()
                .Text("kind", UnitFaultName(fault.kind))
                .Unsigned("dump_unit", fault.dumpUnit)
                .Unsigned("clip_unit", fault.sourceUnit)
                .Unsigned("count", fault.count)
                .Unsigned("offset", fault.offset)
                .Text("nal_types", fault.types)
                .End();
        }
        json.End();
    } else {
        json.Text("why_not", stream.whyNot);
    }
    json.End();
    const ReferenceEvidence& reference = report.reference;
    json.Object("reference").Bool("made", reference.made);
    if (reference.made) {
        json.Unsigned("decoded", reference.decoded)
            .Unsigned("compared", reference.compared)
            .Unsigned("identical", reference.identical)
            .Signed("offset", reference.offset)
            .Text("placed_by", reference.placedByCrc ? "crc" : "best_match")
            .Unsigned("decode_errors", reference.decodeErrors);
        if (reference.anyBad) {
            const FrameDiff& diff = reference.firstDiff;
            json.Unsigned("first_bad", reference.firstBad)
                .Unsigned("bad_frames", reference.badFrames)
                .Text("planes", PlanesText(diff.planes))
                .Fixed("psnr_y", diff.psnr.identical[0] ? 1.0 / 0.0 : diff.psnr.db[0], 2)
                .Fixed("psnr_u", diff.psnr.identical[1] ? 1.0 / 0.0 : diff.psnr.db[1], 2)
                .Fixed("psnr_v", diff.psnr.identical[2] ? 1.0 / 0.0 : diff.psnr.db[2], 2)
                .Unsigned("max_difference", diff.maxDifference)
                .Text("pattern", report.Pattern())
                .Unsigned("bad_blocks", diff.badBlocks)
                .Unsigned("blocks_wide", diff.blocksWide)
                .Unsigned("blocks_high", diff.blocksHigh);
            json.Array("block_map");
            const std::string map = BlockMapText(diff);
            for (size_t start = 0; start < map.size();) {
                const size_t end = map.find('\n', start);
                json.Text(nullptr, map.substr(start, end - start));
                start = end + 1;
            }
            json.End();
            json.Array("spread");
            // The whole spread goes out here, where WhereLine shortens it.
            for (const SpreadStep& step : reference.spread) {
                json.Object()
                    .Unsigned("frame", step.frame)
                    .Unsigned("blocks", step.blocks)
                    .Text("planes", PlanesText(step.planes))
                    .End();
            }
            json.End();
            if (reference.reachedKeyFrame) {
                json.Unsigned("key_frame", reference.keyFrame)
                    .Bool("key_frame_clean", reference.keyFrameClean);
            } else {
                // Null says no key frame was reached; "key_frame_clean" is then absent, not false.
                json.Null("key_frame");
            }
        } else {
            // Null and not 0, because 0 would name the first frame. The other keys of a
            // difference, such as "bad_frames" and "psnr_y", are absent when the decode is
            // bit-exact.
            json.Null("first_bad");
        }
    } else {
        json.Text("why_not", reference.whyNot);
    }
    json.End();
    const LogEvidence& log = report.log;
    json.Object("log").Bool("checked", log.checked);
    if (log.checked) {
        json.Unsigned("match", log.match)
            .Unsigned("mismatch", log.mismatch)
            .Unsigned("not_in_log", log.notInLog);
        // Here too null stands for no mismatch, and "log_frame" is left out with it.
        if (log.anyMismatch) {
            json.Unsigned("first_mismatch", log.firstMismatch).Unsigned("log_frame", log.logFrame);
        } else {
            json.Null("first_mismatch");
        }
    } else {
        json.Text("why_not", log.whyNot);
    }
    json.End();
    const HashEvidence& hashes = report.hashes;
    json.Object("hashes").Bool("checked", hashes.checked);
    if (hashes.checked) {
        json.Text("kind", Tools::HashKindName(hashes.kind))
            .Unsigned("hashed", hashes.hashed)
            .Unsigned("compared", hashes.tally.compared)
            .Unsigned("disagree", hashes.lumaOnly ? hashes.tally.LumaBad() : hashes.tally.bad)
            .Bool("luma_only", hashes.lumaOnly);
        // The test follows lumaOnly as the count above does. With chroma alone in disagreement and
        // lumaOnly set, "disagree" is 0 and "first_bad" is null, so the two keys agree.
        if (hashes.lumaOnly ? hashes.tally.LumaBad() != 0 : hashes.tally.bad != 0) {
            json.Unsigned("first_bad",
                          hashes.lumaOnly ? hashes.tally.firstLumaBad : hashes.tally.firstBad);
        } else {
            json.Null("first_bad");
        }
        // Only where an end of sequence dropped some: streams without such
        // a join keep the object they had.
        if (hashes.droppedUnshown != 0) {
            json.Unsigned("dropped_unshown", hashes.droppedUnshown)
                .Signed("first_after_drop",
                        static_cast<int64_t>(hashes.firstAfterDrop) + hashes.offset);
        }
    } else {
        json.Text("why_not", hashes.whyNot);
    }
    json.End();
    // All the reasons are listed, the first one included, so it appears twice when it also served
    // as the evidence above.
    json.Array("undecided");
    for (const std::string& why : report.undecided) {
        json.Text(nullptr, why);
    }
    json.End();
    // The notes are written to the JSON alone; ChannelText does not show them.
    json.Array("notes");
    for (const std::string& note : report.notes) {
        json.Text(nullptr, note);
    }
    json.End();
    // Closes the channel's own object, opened at the top.
    json.End();
    return json;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

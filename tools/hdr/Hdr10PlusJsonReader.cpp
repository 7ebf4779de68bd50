/*
 * Reads an HDR10+ JSON into a map of records, checking each value it uses against the width of its
 * bitstream field. ReadHdr10PlusJson loads the file and hands the text to ParseHdr10PlusJson,
 * which lets the JSON parser call back for each array element; SceneInfo elements go through
 * ReadEntry into the map. EntryReader does the type and range checks and words the failures, and
 * the first failure ends the reading. The application version is applied to the records last,
 * since it stands outside the entries.
 */
#include "hdr/Hdr10PlusJsonReader.h"

#include <unistd.h>

#include <cmath>
#include <vector>

#include "cli/InputFile.h"
#include "cli/JsonValue.h"
#include "cli/TerminalText.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

// A value's text as a message shows it: a number may be megabytes long.
std::string Shown(const std::string& text) {
    // The cut comes before TerminalText, so a huge number costs no more than a short one. A text
    // of exactly 40 characters is shown whole, without the dots.
    const size_t kShown = 40;
    return TerminalText(text.substr(0, kShown)) + (text.size() > kShown ? "..." : "");
}

// Reads one entry's fields, naming the first that is wrong.
class EntryReader {
public:
    // Holds a reference to `name`, so the string has to outlive the reader.
    EntryReader(const std::string& name, size_t entry) : name_(name), entry_(entry) {}

    Status Failure(const std::string& field, const std::string& why) const {
        return Status::Failure(name_ + ": SceneInfo[" + std::to_string(entry_) + "]: " + field +
                               " " + why);
    }
    // Stores a whole number from 0 to `most` in `out`, which is left alone on failure. A missing
    // value, a wrong type and a value out of range each get their own message.
    Status Whole(const JsonValue* value, const std::string& field, uint64_t most,
                 uint64_t& out) const {
        if (value == nullptr) {
            return Failure(field, "is missing");
        }
        // The text is checked as well as the number, so 1.0 and 1e3 are refused although their
        // values are whole. A NaN fails the floor comparison, as it equals nothing; an infinity
        // passes it and is caught by the range check below.
        if (value->kind != JsonValue::kNumber || value->number < 0 ||
            value->number != std::floor(value->number) ||
            value->text.find_first_of(".eE") != std::string::npos) {
            return Failure(
                field,
                "is " + (value->text.empty() ? std::string("not a number") : Shown(value->text)) +
                    ", not a whole number");
        }
        if (value->number > static_cast<double>(most)) {
            return Failure(field, "is " + Shown(value->text) + ", above " + std::to_string(most));
        }
        // The range check has to come first: converting a double that does not fit the integer
        // type is undefined in C++.
        out = static_cast<uint64_t>(value->number);
        return Status::Ok();
    }
    // Reads an array of `fewest` to `longest` numbers, each held to the rules of Whole. Equal
    // bounds ask for an exact length: MaxScl passes 3 and 3, and two values give "holds 2 values,
    // not 3".
    Status List(const JsonValue* value, const std::string& field, uint64_t most, size_t fewest,
                size_t longest, std::vector<uint64_t>& out) const {
        if (value == nullptr) {
            return Failure(field, "is missing");
        }
        if (value->kind != JsonValue::kArray) {
            return Failure(field, "is no array");
        }
        if (value->items.size() < fewest || value->items.size() > longest) {
            return Failure(field, "holds " + std::to_string(value->items.size()) + " values, not " +
                                      std::to_string(fewest) +
                                      (fewest == longest ? "" : " to " + std::to_string(longest)));
        }
        // Clearing here lets ReadEntry use one vector for several lists in turn. After a failed
        // item, `out` holds the items before it.
        out.clear();
        for (size_t i = 0; i < value->items.size(); ++i) {
            uint64_t item = 0;
            if (Status status =
                    Whole(&value->items[i], field + "[" + std::to_string(i) + "]", most, item);
                !status.ok()) {
                return status;
            }
            out.push_back(item);
        }
        return Status::Ok();
    }

private:
    const std::string& name_;
    size_t entry_;
};

// 131071, the largest value of the 17-bit fields: maxscl, average_maxrgb and the percentiles.
constexpr uint64_t k17Bits = (1u << 17) - 1;

// Turns one SceneInfo element into a record with a single window, stopping at the first bad field.
// The limits passed to Whole and List match the widths that DecodeHdr10Plus reads: 127 for 7 bits,
// 1023 for 10, 4095 for 12, and at most 15 list items for a 4-bit count.
Status ReadEntry(const JsonValue& entry, const EntryReader& read, uint64_t& index,
                 Hdr10PlusRecord& record) {
    if (entry.kind != JsonValue::kObject) {
        return read.Failure("", "is no object");
    }
    // Starting from a fresh record leaves the fields that the JSON has no place for at their
    // defaults.
    record = Hdr10PlusRecord{};
    uint64_t value = 0;
    // As a double, UINT64_MAX / 2 rounds up to 2^63, which still fits uint64_t. UINT64_MAX itself
    // would round to 2^64 and let through a value that the conversion in Whole cannot hold.
    if (Status s = read.Whole(entry.Find("SequenceFrameIndex"), "SequenceFrameIndex",
                              UINT64_MAX / 2, index);
        !s.ok()) {
        return s;
    }
    // The limit is 3, the most that the 2-bit num_windows can say, so 0, 2 and 3 reach the message
    // about the layout below, while 4 is reported as above 3.
    if (Status s = read.Whole(entry.Find("NumberOfWindows"), "NumberOfWindows", 3, value);
        !s.ok()) {
        return s;
    }
    if (value != 1) {
        // The layout holds window 0 alone: more windows cannot be made whole.
        return read.Failure("NumberOfWindows",
                            "is " + std::to_string(value) + ": the layout carries one window");
    }
    if (Status s =
            read.Whole(entry.Find("TargetedSystemDisplayMaximumLuminance"),
                       "TargetedSystemDisplayMaximumLuminance", kHdr10PlusMaxLuminance, value);
        !s.ok()) {
        return s;
    }
    record.targetedSystemDisplayMaximumLuminance = static_cast<uint32_t>(value);
    Hdr10PlusWindow window;
    const JsonValue* luminance = entry.Find("LuminanceParameters");
    if (luminance == nullptr || luminance->kind != JsonValue::kObject) {
        return read.Failure("LuminanceParameters",
                            luminance == nullptr ? "is missing" : "is no object");
    }
    std::vector<uint64_t> list;
    if (Status s =
            read.List(luminance->Find("MaxScl"), "LuminanceParameters.MaxScl", k17Bits, 3, 3, list);
        !s.ok()) {
        return s;
    }
    for (int c = 0; c < 3; ++c) {
        window.maxscl[c] = static_cast<uint32_t>(list[c]);
    }
    if (Status s = read.Whole(luminance->Find("AverageRGB"), "LuminanceParameters.AverageRGB",
                              k17Bits, value);
        !s.ok()) {
        return s;
    }
    window.averageMaxrgb = static_cast<uint32_t>(value);
    const JsonValue* distributions = luminance->Find("LuminanceDistributions");
    if (distributions == nullptr || distributions->kind != JsonValue::kObject) {
        return read.Failure("LuminanceParameters.LuminanceDistributions",
                            distributions == nullptr ? "is missing" : "is no object");
    }
    std::vector<uint64_t> percentages;
    if (Status s = read.List(distributions->Find("DistributionIndex"),
                             "LuminanceDistributions.DistributionIndex", 127, 0, 15, percentages);
        !s.ok()) {
        return s;
    }
    // The length of DistributionIndex is passed as both bounds, so the two lists must be equally
    // long and the loop below can pair them by position. Both may be empty.
    if (Status s = read.List(distributions->Find("DistributionValues"),
                             "LuminanceDistributions.DistributionValues", k17Bits,
                             percentages.size(), percentages.size(), list);
        !s.ok()) {
        return s;
    }
    for (size_t i = 0; i < percentages.size(); ++i) {
        window.distribution.push_back(
            {static_cast<uint8_t>(percentages[i]), static_cast<uint32_t>(list[i])});
    }
    // The presence of BezierCurveData stands for tone_mapping_flag, as in
    // Hdr10PlusJsonWriter::Add, which writes the object just when the flag is set. An empty
    // Anchors array is accepted and still sets toneMapping.
    if (const JsonValue* curve = entry.Find("BezierCurveData"); curve != nullptr) {
        if (curve->kind != JsonValue::kObject) {
            return read.Failure("BezierCurveData", "is no object");
        }
        window.toneMapping = true;
        if (Status s =
                read.Whole(curve->Find("KneePointX"), "BezierCurveData.KneePointX", 4095, value);
            !s.ok()) {
            return s;
        }
        window.kneePointX = static_cast<uint16_t>(value);
        if (Status s =
                read.Whole(curve->Find("KneePointY"), "BezierCurveData.KneePointY", 4095, value);
            !s.ok()) {
            return s;
        }
        window.kneePointY = static_cast<uint16_t>(value);
        if (Status s =
                read.List(curve->Find("Anchors"), "BezierCurveData.Anchors", 1023, 0, 15, list);
            !s.ok()) {
            return s;
        }
        for (uint64_t anchor : list) {
            window.bezierCurveAnchors.push_back(static_cast<uint16_t>(anchor));
        }
    }
    record.windows = {window};
    return Status::Ok();
}

}  // namespace

Status ParseHdr10PlusJson(const std::string& text, const std::string& name,
                          std::map<uint64_t, Hdr10PlusRecord>& out) {
    out.clear();
    // Every array is read an element at a time as the parser reaches it,
    // not held as a tree: the entries become records, which cost about what
    // their text does, and the rest (SceneInfoSummary's lists, as long as
    // the entries where every record differs) is not needed.
    JsonStream stream;
    stream.streams = [](const std::vector<std::string>&) { return true; };
    stream.element = [&](const std::vector<std::string>& path, const JsonValue& entry, size_t i) {
        // Matches a SceneInfo at the top level alone, by its path of one name. Elements of other
        // arrays are accepted and dropped.
        if (path.size() != 1 || path[0] != "SceneInfo") {
            return Status::Ok();
        }
        const EntryReader read(name, i);
        uint64_t index = 0;
        Hdr10PlusRecord record;
        if (Status status = ReadEntry(entry, read, index, record); !status.ok()) {
            return status;
        }
        // emplace does not replace an existing key, so a repeated index is reported at the later
        // entry. The map also puts the records in order of index, whatever their order in the
        // text.
        if (!out.emplace(index, std::move(record)).second) {
            return read.Failure("SequenceFrameIndex",
                                std::to_string(index) + " is given to an earlier entry too");
        }
        return Status::Ok();
    };
    JsonValue root;
    if (Status parsed = ParseJson(text, root, &stream); !parsed.ok()) {
        // Entries read before the failure are already in the map; each failure in this function
        // empties it, so a caller gets no partial result.
        out.clear();
        // An entry's own failure names the file already.
        return parsed.message().compare(0, name.size(), name) == 0
                   ? parsed
                   : Status::Failure(name + ": " + parsed.message());
    }
    // The elements have gone to the callback by now; this relies on the parser still leaving a
    // value of array kind in root. An empty SceneInfo array passes and gives an empty map.
    const JsonValue* scenes = root.Find("SceneInfo");
    if (scenes == nullptr || scenes->kind != JsonValue::kArray) {
        out.clear();
        return Status::Failure(name + ": no SceneInfo array: not the HDR10+ JSON layout");
    }
    // JSONInfo.Version "1.0" is application version 1, as encoders write it;
    // it may come after the entries, so it is set on them once all are read.
    unsigned version = 1;
    if (const JsonValue* info = root.Find("JSONInfo"); info != nullptr) {
        if (const JsonValue* v = info->Find("Version");
            v != nullptr && v->kind == JsonValue::kString) {
            if (v->text == "0.0" || v->text == "0") {
                version = 0;
            } else if (v->text != "1.0" && v->text != "1") {
                out.clear();
                return Status::Failure(name + ": JSONInfo.Version is " + Shown(v->text) +
                                       ", not 1.0 or 0.0");
            }
        }
    }
    for (auto& entry : out) {
        entry.second.applicationVersion = static_cast<uint8_t>(version);
    }
    return Status::Ok();
}

Status ReadHdr10PlusJson(const std::string& path, std::map<uint64_t, Hdr10PlusRecord>& out) {
    int fd = -1;
    uint64_t bytes = 0;
    FileIdentity identity;
    if (Status opened = OpenRegularFile(path, fd, bytes, identity); !opened.ok()) {
        return opened;
    }
    const std::string name = Tools::TerminalText(path);
    // Checked before the buffer is allocated, as the buffer takes the file's full size at once.
    if (bytes > kHdr10PlusJsonMaxBytes) {
        close(fd);
        return Status::Failure(name + ": " + std::to_string(bytes) +
                               " bytes, more than an HDR10+ JSON holds (at most " +
                               std::to_string(kHdr10PlusJsonMaxBytes) + ")");
    }
    std::string text(static_cast<size_t>(bytes), '\0');
    size_t got = 0;
    // read may return fewer bytes than asked for, so the loop goes on from `got`. Bytes added to
    // the file after it was opened are not read, because the buffer keeps the size found then.
    while (got < text.size()) {
        const ssize_t n = read(fd, &text[got], text.size() - got);
        if (n < 0) {
            close(fd);
            return Status::Failure(name + ": read failed");
        }
        if (n == 0) {
            text.resize(got);  // it shrank under us: what is there is read
            break;
        }
        got += static_cast<size_t>(n);
    }
    close(fd);
    // `out` is first touched here: a failure to open, to fit the size limit or to read leaves its
    // old contents in place.
    return ParseHdr10PlusJson(text, name, out);
}

}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

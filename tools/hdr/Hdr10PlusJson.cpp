/*
 * Streams records out as one JSON document and works out the profile of a whole log. Begin has to
 * come first: it sets the output file and leaves the root object and the SceneInfo array open, so
 * that each Add can append one entry and End can close both after the totals. The calls share
 * json_, whose open levels carry over between them, and the scene lists that Add fills and End
 * prints. LogProfile has to see its records before Begin, because the profile is written ahead of
 * the entries.
 */
#include "hdr/Hdr10PlusJson.h"

#include <cstring>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

template <typename T>
std::vector<unsigned long long> List(const T* values, size_t count) {
    return std::vector<unsigned long long>(values, values + count);
}

template <typename T>
std::vector<unsigned long long> List(const std::vector<T>& values) {
    return List(values.data(), values.size());
}

}  // namespace

void Hdr10PlusJsonWriter::Begin(FILE* out, const char* profile, unsigned applicationVersion) {
    out_ = out;
    // The layout's Version is "1.0" for the records of application version
    // 1 that encoders write; it follows the records' version.
    json_.Object()
        .Object("JSONInfo")
        .Text("HDR10plusProfile", profile)
        .Text("Version", std::to_string(applicationVersion) + ".0")
        .End()
        .Array("SceneInfo");
    json_.WriteTo(out_);
}

void Hdr10PlusJsonWriter::Add(uint64_t sequenceIndex, const Tools::Hdr10PlusRecord& record,
                              bool afterGap) {
    // Records X, X, Y at indexes 0 to 2 without a gap give sceneFirst_ {0, 2} and sceneFrames_ {2,
    // 1}. The comparison also covers fields the entry does not show, such as fractionBrightPixels,
    // so two entries that look alike can belong to different scenes.
    if (records_ == 0 || afterGap || record != previous_) {
        sceneFirst_.push_back(sequenceIndex);
        sceneFrames_.push_back(0);
    }
    // front() needs at least one window; DecodeHdr10Plus fails on a record that has none.
    const Tools::Hdr10PlusWindow& w = record.windows.front();
    json_.Object();
    if (w.toneMapping) {
        json_.Object("BezierCurveData")
            .Numbers("Anchors", List(w.bezierCurveAnchors))
            .Unsigned("KneePointX", w.kneePointX)
            .Unsigned("KneePointY", w.kneePointY)
            .End();
    }
    std::vector<unsigned long long> index;
    std::vector<unsigned long long> values;
    for (const Tools::Hdr10PlusPercentile& p : w.distribution) {
        index.push_back(p.percentage);
        values.push_back(p.percentile);
    }
    json_.Object("LuminanceParameters")
        .Unsigned("AverageRGB", w.averageMaxrgb)
        .Object("LuminanceDistributions")
        .Numbers("DistributionIndex", index)
        .Numbers("DistributionValues", values)
        .End()
        .Numbers("MaxScl", List(w.maxscl, 3))
        .End()
        .Unsigned("NumberOfWindows", record.windows.size())
        .Unsigned("TargetedSystemDisplayMaximumLuminance",
                  record.targetedSystemDisplayMaximumLuminance)
        .Unsigned("SceneFrameIndex", sceneFrames_.back())
        .Unsigned("SceneId", sceneFirst_.size() - 1)
        .Unsigned("SequenceFrameIndex", sequenceIndex)
        .End();
    json_.WriteTo(out_);
    // Counted after the entry is built, so SceneFrameIndex starts at 0 in each scene.
    ++sceneFrames_.back();
    ++records_;
    previous_ = record;
}

void Hdr10PlusJsonWriter::End(const std::string& order) {
    // This End closes the SceneInfo array; the last one in the chain closes the root object.
    json_.End()
        .Object("SceneInfoSummary")
        .Numbers("SceneFirstFrameIndex", List(sceneFirst_))
        .Numbers("SceneFrameNumbers", List(sceneFrames_))
        .End()
        .Object("ToolInfo")
        .Text("Tool", "kalvor-dump")
        .Text("Version", Tools::ProjectVersion())
        .Text("Order", order)
        .End()
        .End();
    json_.WriteLineTo(out_);
}

void LogProfile::Add(const Tools::Hdr10PlusRecord& record) {
    const char* profile = Tools::Hdr10PlusProfile(record);
    // Keeping the bare pointer works because Hdr10PlusProfile returns string literals.
    if (common_ == nullptr) {
        common_ = profile;
    } else if (std::strcmp(common_, profile) != 0) {
        mixed_ = true;
    }
}

const char* LogProfile::Name() const {
    return common_ == nullptr || mixed_ ? "N/A" : common_;
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

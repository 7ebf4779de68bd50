#include "Hdr10PlusJson.h"

#include <cstring>
#include <string>

#include "CommandLine.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

template <typename T>
std::string List(const T* values, size_t count) {
    std::string text = "[";
    for (size_t i = 0; i < count; ++i) {
        text += (i == 0 ? "" : ", ") + std::to_string(values[i]);
    }
    return text + "]";
}

template <typename T>
std::string List(const std::vector<T>& values) {
    return List(values.data(), values.size());
}

}  // namespace

void Hdr10PlusJsonWriter::Begin(FILE* out, const char* profile, unsigned applicationVersion) {
    out_ = out;
    // The layout's Version is "1.0" for the records of application version
    // 1 that encoders write; it follows the records' version.
    std::fprintf(out_,
                 "{\n  \"JSONInfo\": {\n    \"HDR10plusProfile\": \"%s\",\n"
                 "    \"Version\": \"%u.0\"\n  },\n  \"SceneInfo\": [",
                 profile, applicationVersion);
}

void Hdr10PlusJsonWriter::Add(uint64_t sequenceIndex, const Tools::Hdr10PlusRecord& record,
                              bool afterGap) {
    if (records_ == 0 || afterGap || record != previous_) {
        sceneFirst_.push_back(sequenceIndex);
        sceneFrames_.push_back(0);
    }
    const Tools::Hdr10PlusWindow& w = record.windows.front();
    std::fprintf(out_, "%s\n    {\n", records_ == 0 ? "" : ",");
    if (w.toneMapping) {
        std::fprintf(out_,
                     "      \"BezierCurveData\": {\n        \"Anchors\": %s,\n"
                     "        \"KneePointX\": %u,\n        \"KneePointY\": %u\n      },\n",
                     List(w.bezierCurveAnchors).c_str(), w.kneePointX, w.kneePointY);
    }
    std::vector<uint32_t> index;
    std::vector<uint32_t> values;
    for (const Tools::Hdr10PlusPercentile& p : w.distribution) {
        index.push_back(p.percentage);
        values.push_back(p.percentile);
    }
    std::fprintf(out_,
                 "      \"LuminanceParameters\": {\n        \"AverageRGB\": %u,\n"
                 "        \"LuminanceDistributions\": {\n"
                 "          \"DistributionIndex\": %s,\n          \"DistributionValues\": %s\n"
                 "        },\n        \"MaxScl\": %s\n      },\n",
                 w.averageMaxrgb, List(index).c_str(), List(values).c_str(),
                 List(w.maxscl, 3).c_str());
    std::fprintf(out_,
                 "      \"NumberOfWindows\": %zu,\n"
                 "      \"TargetedSystemDisplayMaximumLuminance\": %u,\n"
                 "      \"SceneFrameIndex\": %llu,\n      \"SceneId\": %zu,\n"
                 "      \"SequenceFrameIndex\": %llu\n    }",
                 record.windows.size(), record.targetedSystemDisplayMaximumLuminance,
                 static_cast<unsigned long long>(sceneFrames_.back()), sceneFirst_.size() - 1,
                 static_cast<unsigned long long>(sequenceIndex));
    ++sceneFrames_.back();
    ++records_;
    previous_ = record;
}

void Hdr10PlusJsonWriter::End() {
    std::fprintf(out_,
                 "%s],\n  \"SceneInfoSummary\": {\n    \"SceneFirstFrameIndex\": %s,\n"
                 "    \"SceneFrameNumbers\": %s\n  },\n"
                 "  \"ToolInfo\": {\n    \"Tool\": \"kalvor-dump\",\n    \"Version\": \"%s\"\n"
                 "  }\n}\n",
                 records_ == 0 ? "" : "\n  ", List(sceneFirst_).c_str(), List(sceneFrames_).c_str(),
                 Tools::ProjectVersion());
}

void LogProfile::Add(const Tools::Hdr10PlusRecord& record) {
    const char* profile = Tools::Hdr10PlusProfile(record);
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

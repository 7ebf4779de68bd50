// The words of check's verdict: every reason has its JSON key, its page
// label and its sentence, none of them another reason's, and the sentence
// names the log frame it speaks of.
#include "dump/checks/CheckWords.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

TEST(CheckWordsTest, EachReasonHasItsOwnWordsEverywhere) {
    const std::vector<LogFrame> log = {{40, {1, 2}}, {41, {3, 4}}, {42, {5, 6}}};
    const struct {
        CheckStep::Reason reason;
        const char* key;
        const char* names;  // in the sentence: the log frame it speaks of
    } cases[] = {
        {CheckStep::kBeforeLog, "before_log", "(log frame 40)"},
        {CheckStep::kAfterLog, "after_log", "(log frame 42)"},
        {CheckStep::kNoRoom, "no_room", "neighbours'"},
        {CheckStep::kElsewhere, "elsewhere", "log frame 41's"},
    };
    std::set<std::string> keys;
    std::set<std::string> labels;
    std::set<std::string> sentences;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const CheckStep step{CheckStep::kNotInLog, 7, 1, c.reason};
        EXPECT_EQ(std::string(ReasonKey(c.reason)), c.key);
        const std::string sentence = ReasonSentence(step, log);
        EXPECT_NE(sentence.find(c.names), std::string::npos) << sentence;
        keys.insert(ReasonKey(c.reason));
        labels.insert(ReasonLabel(c.reason));
        sentences.insert(sentence);
    }
    EXPECT_EQ(keys.size(), 4u);
    EXPECT_EQ(labels.size(), 4u);
    EXPECT_EQ(sentences.size(), 4u);
    EXPECT_EQ(std::string(ReasonLabel(CheckStep::kNoReason)), "not in the log");
    EXPECT_EQ(std::string(VerdictKey(CheckStep::kNotInLog)), "not_in_log");
    EXPECT_EQ(std::string(VerdictKey(CheckStep::kBetween)), "between");
}

}  // namespace
}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

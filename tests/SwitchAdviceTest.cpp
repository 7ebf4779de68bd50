// The advice both tools give before a parameter is set: every typo they can
// see in the dump switch's text or name, and the quiet switch-offs said as
// such.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DecimalField.h"
#include "SwitchText.h"
#include "param/SwitchAdvice.h"

namespace Vendor {
namespace Kalvor {
namespace ParamTool {
namespace {

// "W " before a warning's text, "N " before a note's, one per line.
std::string Shown(const std::vector<Advice>& advice) {
    std::string shown;
    for (const Advice& piece : advice) {
        // The line break after each piece lets one string comparison check the kind, wording,
        // number and order of all the advice. The parentheses are needed because + binds tighter
        // than the conditional operator.
        shown += (piece.kind == Advice::Kind::kWarning ? "W " : "N ") + piece.text + "\n";
    }
    return shown;
}

// The advice splits the text itself, to name each field; it splits it where
// the service does: the same prefix found, and the fields converted as the
// service converts them give exactly the service's integers, or fail where
// it fails.
TEST(SwitchAdviceTest, SplitsTheTextWhereTheServiceReadsIt) {
    // A std::string rather than a C string, because one case has a NUL inside the text. Its length
    // of 14 is given by hand, as construction from the literal alone would stop after "setsave,1".
    struct Case {
        std::string text;
        bool hasPrefix;
        // What follows the first "setsave,", cut at every comma. A second prefix is therefore a
        // field like any other, and text before the first one is dropped. Empty pieces count:
        // "setsave," gives one empty field, and a comma at the end adds one more. White space
        // stays in its field.
        std::vector<std::string> fields;
    } cases[] = {
        {"setsave,1,30,1", true, {"1", "30", "1"}},
        {"setsave,0,1,30,1", true, {"0", "1", "30", "1"}},
        {"again setsave,1,30,0", true, {"1", "30", "0"}},
        {"setsave,setsave,1,2", true, {"setsave", "1", "2"}},
        {"a,setsave,1,2,3", true, {"1", "2", "3"}},
        {"setsave,off", true, {"off"}},
        {"setsave,5", true, {"5"}},
        {"setsave,", true, {""}},
        {"setsave,1,,1", true, {"1", "", "1"}},
        {"setsave,1,30,1,", true, {"1", "30", "1", ""}},
        {"setsave, 1,30,1 ", true, {" 1", "30", "1 "}},
        {"setsave,1,3O,1", true, {"1", "3O", "1"}},
        {"setsave,+1,-2,3", true, {"+1", "-2", "3"}},
        {"setsave,99999999999,1,1", true, {"99999999999", "1", "1"}},
        {std::string("setsave,1\0,2,3", 14), true, {std::string("1\0", 2), "2", "3"}},
        {"SETSAVE,1,30,1", false, {}},
        {"setsave;1,30,1", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        // PrintToString escapes what cannot be printed, so a failure in the NUL case still shows
        // the whole text.
        SCOPED_TRACE(::testing::PrintToString(c.text));
        const SwitchFields split = SplitSwitchText(c.text);
        EXPECT_EQ(split.hasPrefix, c.hasPrefix);
        EXPECT_EQ(std::vector<std::string>(split.fields.begin(), split.fields.end()), c.fields);

        std::vector<int32_t> integers;
        // The service's own reader gets the same text, and from here on its result is the measure
        // for the split. The table above checks the split by hand, while this half catches the two
        // drifting apart.
        const SwitchTextReading reading = ReadSwitchText(c.text, integers);
        EXPECT_EQ(reading != SwitchTextReading::NO_PREFIX, split.hasPrefix);
        // Without the prefix there are no fields to convert, and the checks below would wrongly
        // expect the text to be readable.
        if (!split.hasPrefix) {
            continue;
        }
        std::vector<int32_t> converted;  // a single field reads as no integers
        bool readable = true;
        // For "setsave,5" or "setsave,off" the loop does not run. The list stays empty and
        // readable stays true, so the service is expected to report READ with no integers, even
        // though "off" is not a number.
        for (size_t i = 0; split.fields.size() > 1 && i < split.fields.size(); ++i) {
            int32_t value = 0;
            // Once a field fails, the && skips the later ones and zeros are added in their place.
            // That does no harm, since the list is compared only when every field was readable.
            readable = readable &&
                       ParseDecimalField(split.fields[i].data(), split.fields[i].size(), value);
            converted.push_back(value);
        }
        // Checked in both directions: a field that fails here must make the service fail too, and
        // a text whose fields all convert must be read.
        EXPECT_EQ(reading == SwitchTextReading::READ, readable);
        if (readable) {
            // What the service leaves in the list after a failed read is not checked.
            EXPECT_EQ(integers, converted);
        }
    }
}

// Each expected text is the whole advice, so an extra or missing piece fails as well. Two rules
// show only across cases. With a wrong number of fields the roles are unknown, so "3O" is called
// "field 2" instead of the frame count. For a name other than the switch's, only the name is
// warned about, and its value gets no advice of its own: "off" under "Vendor.video.mntn" gives a
// single warning.
TEST(SwitchAdviceTest, EachTypoEachNameAndEachSwitchOff) {
    // Passed as the switch's current text in every case of the table, so only the case that sets
    // this same text again gets the warning about not re-arming. It is a good text in itself,
    // which makes that warning the only one.
    const std::string kPrevious = "setsave,2,5,0";
    struct Case {
        const char* name;
        std::string value;
        // Typos in single fields come before the verdict on the whole text: "setsave,1,3O" first
        // says that "3O" is read as 3, then that two fields arm nothing.
        std::string expected;  // Shown(advice), "" for none
    } cases[] = {
        // Good texts: nothing to say.
        {kSwitchName, "setsave,0,1,30,1", ""},
        {kSwitchName, "again setsave,1,30,0", ""},
        {kSwitchName, "setsave,11,1,0", ""},
        {kSwitchName, "setsave,+1,30,1", ""},
        // Text after a field's digits, or before them: what the codec reads.
        {kSwitchName, "setsave,1,3O,1",
         "W the frame count \"3O\" is read as 3: codecs ignore \"O\" after the digits\n"},
        {kSwitchName, "setsave,1,30,1x",
         "W the save type \"1x\" is read as 1: codecs ignore \"x\" after the digits\n"},
        {kSwitchName, "setsave,1.5,30,1",
         "W the module \"1.5\" is read as 1: codecs ignore \".5\" after the digits (fields are "
         "whole numbers)\n"},
        {kSwitchName, "setsave,0x1,30,1",
         "W the module \"0x1\" is read as 0: codecs ignore \"x1\" after the digits (fields are "
         "decimal, never hexadecimal)\n"},
        {kSwitchName, "setsave, 1,30,1",
         "W the module \" 1\" is read as 1: codecs ignore the space before the digits\n"},
        {kSwitchName, "setsave,1,30,1 ",
         "W the save type \"1 \" is read as 1: codecs ignore \" \" after the digits\n"},
        {kSwitchName, "setsave,0,\t7 ,30,1",
         "W the second module \"\\t7 \" is read as 7: codecs ignore the white space before the "
         "digits and \" \" after them\n"},
        {kSwitchName, "setsave,1,3O",
         "W field 2 \"3O\" is read as 3: codecs ignore \"O\" after the digits\n"
         "W arms nothing: 2 fields after \"setsave,\"; three (module, frames, save type) or "
         "four (two modules, frames, save type) are needed\n"},
        // Texts that arm nothing, and why.
        {kSwitchName, "setsave,1,30",
         "W arms nothing: 2 fields after \"setsave,\"; three (module, frames, save type) or "
         "four (two modules, frames, save type) are needed\n"},
        {kSwitchName, "setsave,1,2,3,4,5",
         "W arms nothing: 5 fields after \"setsave,\"; three (module, frames, save type) or "
         "four (two modules, frames, save type) are needed\n"},
        {kSwitchName, "setsave,5",
         "W arms nothing: 1 field after \"setsave,\"; three (module, frames, save type) or "
         "four (two modules, frames, save type) are needed\n"},
        {kSwitchName, "off",
         "W arms nothing: it holds no \"setsave,\" (codecs log it as an invalid dump param and "
         "switch all dumping off; setsave,off switches off without the log line)\n"},
        {kSwitchName, "SETSAVE,1,30,1",
         "W arms nothing: it holds no \"setsave,\": the prefix is lower case (codecs log it as "
         "an invalid dump param and switch all dumping off; setsave,off switches off without "
         "the log line)\n"},
        {kSwitchName, "setsave;1,30,1",
         "W arms nothing: it holds no \"setsave,\": a comma follows setsave (codecs log it as "
         "an invalid dump param and switch all dumping off; setsave,off switches off without "
         "the log line)\n"},
        {kSwitchName, "setsave,1,30,1,",
         "W arms nothing: field 4 after \"setsave,\" is empty (a number missing, or a comma too "
         "many?); codecs log "
         "the text as an invalid dump param\n"},
        {kSwitchName, "setsave,1,x,1",
         "W arms nothing: the frame count \"x\" is not an integer of 32 bits (codecs log the "
         "text as an invalid dump param)\n"},
        {kSwitchName, "setsave,1,30,",
         "W arms nothing: field 3 after \"setsave,\" is empty (a number missing, or a comma too "
         "many?); codecs log "
         "the text as an invalid dump param\n"},
        {kSwitchName, "setsave,1,99999999999,1",
         "W arms nothing: the frame count \"99999999999\" is not an integer of 32 bits (codecs "
         "log the text as an invalid dump param)\n"},
        // Numbers the codecs read but that dump nothing as written.
        {kSwitchName, "setsave,99,5,1",
         "W module 99 is outside 0..11: no codec frame belongs to it\n"},
        {kSwitchName, "setsave,0,12,5,1",
         "W module 12 is outside 0..11: no codec frame belongs to it\n"},
        {kSwitchName, "setsave,1,0,1",
         "W a frame count of 0 dumps nothing: it must be 1 or more\n"},
        {kSwitchName, "setsave,1,5,7",
         "W save type 7 is neither 0 nor 1: codecs take it as one file per image, as 0\n"},
        {kSwitchName, kPrevious,
         "W the switch already holds this text: codecs do not re-arm for it; give a different "
         "text (any difference counts, such as text before setsave)\n"},
        // The switch-offs, said plainly.
        {kSwitchName, "setsave,off", "N switches dumping off\n"},
        {kSwitchName, "",
         "N switches dumping off (codecs log the change once as an invalid "
         "dump param; setsave,off switches off without it)\n"},
        // Names that look meant for the switch.
        {"vendor.video.mtnn", "setsave,0,1,30,1",
         "W codecs read the dump switch from vendor.video.mntn only, never from this name: did "
         "you mean vendor.video.mntn?\n"},
        {"Vendor.video.mntn", "off",
         "W codecs read the dump switch from vendor.video.mntn only, never from this name: did "
         "you mean vendor.video.mntn?\n"},
        {"VENDOR.VIDEO.MNTN", "1",
         "W codecs read the dump switch from vendor.video.mntn only, never from this name: did "
         "you mean vendor.video.mntn?\n"},
        {"vendor.video.mntn1", "x",
         "W codecs read the dump switch from vendor.video.mntn only, never from this name: did "
         "you mean vendor.video.mntn?\n"},
        {"vendor.vdeo.mntn", "x",
         "W codecs read the dump switch from vendor.video.mntn only, never from this name: did "
         "you mean vendor.video.mntn?\n"},
        {"debug.switch", "setsave,1,30,1",
         "W codecs read the dump switch from vendor.video.mntn only, never from this name: did "
         "you mean vendor.video.mntn?\n"},
        // Other names and values: not the switch's business.
        {"vendor.audio.mntn", "1", ""},
        {"vendor.video.codec", "1", ""},
        {"debug.level", "off", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + c.value);
        // The current text goes in as a pointer, so that a switch which is unset (null) can be
        // told from one that holds a text.
        EXPECT_EQ(Shown(SetAdvice(c.name, c.value, &kPrevious)), c.expected);
    }
    // No current text (the switch unset): nothing to repeat.
    EXPECT_EQ(Shown(SetAdvice(kSwitchName, kPrevious, nullptr)), "");
}

// Unlike the advice, the explanation also describes texts that are fine, with a line for each
// module named. A module named twice gets one line, as "setsave,4,4,2,9" shows. A typo's warning
// comes before the module lines, and those use the number as it is read: "3O" gives 3 frames.
TEST(SwitchAdviceTest, ExplainSaysWhatATextArmsAndWhetherAnythingDumps) {
    struct Case {
        std::string text;
        // True as soon as one module would dump. "setsave,0,12,5,1" arms although module 12 is out
        // of range, while "setsave,2,0,1" names a valid module and still arms nothing because of
        // its frame count.
        bool arms;
        // One reason is given for each module that dumps nothing. In "setsave,20,-1,1" both the
        // module and the frame count are bad, and only the module is reported. An unknown save
        // type is printed as written, though it is described as one file per image.
        std::vector<std::string> lines;
    } cases[] = {
        {"setsave,0,1,30,1",
         true,
         {"module 0: its next 30 frames, one growing file per stream (save type 1)",
          "module 1: its next 30 frames, one growing file per stream (save type 1)"}},
        {"x setsave,3,5,0",
         true,
         {"module 3: its next 5 frames, one file per image (save type 0)"}},
        {"setsave,4,4,2,9",
         true,
         {"module 4: its next 2 frames, one file per image (save type 9)"}},
        {"setsave,0,12,5,1",
         true,
         {"module 0: its next 5 frames, one growing file per stream (save type 1)",
          "module 12: outside 0..11, nothing dumps"}},
        {"setsave,1,3O,1",
         true,
         {"warning: the frame count \"3O\" is read as 3: codecs ignore \"O\" after the digits",
          "module 1: its next 3 frames, one growing file per stream (save type 1)"}},
        {"setsave,20,-1,1", false, {"module 20: outside 0..11, nothing dumps"}},
        {"setsave,2,0,1", false, {"module 2: a frame count of 0, nothing dumps"}},
        {"setsave,off", false, {"switches dumping off"}},
        {"hello",
         false,
         {"arms nothing: it holds no \"setsave,\" (codecs log it as an invalid dump param and "
          "switch all dumping off; setsave,off switches off without the log line)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Explanation explanation = ExplainSwitch(c.text);
        EXPECT_EQ(explanation.armsSomething, c.arms);
        // Compared as whole lists, so the order of the lines counts too: warnings first, then the
        // modules in the order the text names them.
        EXPECT_EQ(explanation.lines, c.lines);
    }
}

}  // namespace
}  // namespace ParamTool
}  // namespace Kalvor
}  // namespace Vendor

// The JSON writer: quoting of any text, commas, numbers and both layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cli/JsonWriter.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

// Every JSON string is valid UTF-8: a strict parser reads any name a
// directory holds. Bytes that are no UTF-8 show as \xHH inside the string.
TEST(JsonWriterTest, QuotingTable) {
    struct Case {
        const char* what;
        std::string text;
        std::string json;
    } cases[] = {
        {"plain", "mntn_usr_001.yuv", "\"mntn_usr_001.yuv\""},
        {"empty", "", "\"\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"control bytes", std::string("\n\t\x01\x1b\x7f\0", 6),
         "\"\\u000a\\u0009\\u0001\\u001b\\u007f\\u0000\""},
        {"two, three and four bytes of UTF-8", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
         "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
        {"the last character", "\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},
        {"a byte above 0x7f alone",
         "a\xff"
         "b",
         "\"a\\\\xffb\""},
        {"a continuation byte alone", "\x80", "\"\\\\x80\""},
        {"an overlong slash", "\xc0\xaf", "\"\\\\xc0\\\\xaf\""},
        {"an overlong three-byte form", "\xe0\x80\xaf", "\"\\\\xe0\\\\x80\\\\xaf\""},
        {"a surrogate", "\xed\xa0\x80", "\"\\\\xed\\\\xa0\\\\x80\""},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\"\\\\xf4\\\\x90\\\\x80\\\\x80\""},
        {"cut short at the end", "x\xe2\x82", "\"x\\\\xe2\\\\x82\""},
        {"cut short by an ASCII byte", "\xe2\x82x", "\"\\\\xe2\\\\x82x\""},
        {"Latin-1, as an old tool names a file", "caf\xe9.yuv", "\"caf\\\\xe9.yuv\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(JsonString(c.text), c.json);
    }
}

TEST(JsonWriterTest, CommasNumbersAndBothLayouts) {
    JsonWriter line;
    line.Object()
        .Text("file", "a")
        .Unsigned("bytes", 18446744073709551615ull)
        .Signed("module", -1)
        .Fixed("psnr", 41.006, 2)
        .Fixed("mean", HUGE_VAL, 2)
        .Null("first")
        .Bool("same", false)
        .Numbers("list", {1, 2})
        .Numbers("none", {})
        .Object("empty")
        .End()
        .End();
    EXPECT_EQ(line.text(),
              "{\"file\":\"a\",\"bytes\":18446744073709551615,\"module\":-1,\"psnr\":41.01,"
              "\"mean\":null,\"first\":null,\"same\":false,\"list\":[1,2],\"none\":[],"
              "\"empty\":{}}");

    JsonWriter document(JsonWriter::Layout::kIndented);
    document.Object()
        .Object("Info")
        .Text("Version", "1.0")
        .End()
        .Array("Scenes")
        .Object()
        .Numbers("MaxScl", {1, 2, 3})
        .Unsigned("Id", 0)
        .End()
        .Object()
        .Unsigned("Id", 1)
        .End()
        .End()
        .Array("None")
        .End()
        .End();
    EXPECT_EQ(document.text(),
              "{\n"
              "  \"Info\": {\n"
              "    \"Version\": \"1.0\"\n"
              "  },\n"
              "  \"Scenes\": [\n"
              "    {\n"
              "      \"MaxScl\": [1, 2, 3],\n"
              "      \"Id\": 0\n"
              "    },\n"
              "    {\n"
              "      \"Id\": 1\n"
              "    }\n"
              "  ],\n"
              "  \"None\": []\n"
              "}");
}

// A name of bytes that are no UTF-8 reads as the text a file could be named
// too ("\\xc9" for the byte 0xC9 and for the four characters): the second
// field tells them apart and gives back the bytes.
TEST(JsonWriterTest, FileNameOfNoUtf8CarriesItsBytesInHex) {
    const struct {
        const char* what;
        std::string name;
        std::string json;
    } cases[] = {
        {"UTF-8", "caf\xc3\xa9", "{\"file\":\"caf\xc3\xa9\"}"},
        {"the text \\xc9", "J\\xc9", "{\"file\":\"J\\\\xc9\"}"},
        {"the byte 0xC9", "J\xc9", "{\"file\":\"J\\\\xc9\",\"file_hex\":\"4ac9\"}"},
        {"a C1 control, valid UTF-8", "\xc2\x9b", "{\"file\":\"\xc2\x9b\"}"},
        {"every byte of a cut character", "\xe2\x82/",
         "{\"file\":\"\\\\xe2\\\\x82/\",\"file_hex\":\"e2822f\"}"},
    };
    for (const auto& c : cases) {
        JsonWriter json;
        json.Object().FileName("file", c.name).End();
        EXPECT_EQ(json.text(), c.json) << c.what;
    }
}

}  // namespace
}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

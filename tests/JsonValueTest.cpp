// The JSON reader against what the writer writes and text that is no JSON.
#include <gtest/gtest.h>

#include <string>

#include "cli/JsonValue.h"
#include "cli/JsonWriter.h"

namespace Vendor {
namespace Kalvor {
namespace Tools {
namespace {

// What the JSON writer writes, the reader reads back; text that is not
// JSON is refused at its byte, however deep or strange.
TEST(JsonValueTest, ReadsWhatIsWrittenAndRefusesTheRest) {
    Tools::JsonValue value;
    ASSERT_TRUE(
        Tools::ParseJson(
            " {\"a\": [1, -2.5e3, true, null], \"b\": \"q\\\"\\u00e9\\ud83d\\ude00\"} ", value)
            .ok());
    ASSERT_EQ(value.kind, Tools::JsonValue::kObject);
    const Tools::JsonValue* a = value.Find("a");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->items.size(), 4u);
    EXPECT_EQ(a->items[1].number, -2500);
    EXPECT_EQ(a->items[1].text, "-2.5e3");
    EXPECT_TRUE(a->items[2].boolean);
    EXPECT_EQ(value.Find("b")->text, "q\"\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(value.Find("c"), nullptr);
    struct Case {
        std::string text;
        const char* says;
    } cases[] = {
        {"", "at byte 0: the text ends where a value belongs"},
        {"[1,]", "at byte 3: no value here"},
        {"{\"a\" 1}", "at byte 5: an object member without ':'"},
        {"01", "at byte 1: text after the JSON value"},
        {"\"a\nb\"", "at byte 2: a control character inside a string"},
        {"\"\\ud800\"", "a lone surrogate"},
        {"[1.]", "no digits after its point"},
        {std::string(100, '['), "at byte 65: nested too deep"},
        {"\"open", "a string that is not closed"},
    };
    for (const Case& c : cases) {
        const Status status = Tools::ParseJson(c.text, value);
        EXPECT_FALSE(status.ok()) << c.text;
        EXPECT_NE(status.message().find(c.says), std::string::npos)
            << c.text << ": " << status.message();
    }
}

}  // namespace
}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

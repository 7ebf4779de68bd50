// The JSON reader against what the writer writes and text that is no JSON.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
        {"{\"a\": 1, \"b\": 2, \"a\": 3}", "a name given twice in one object: 'a'"},
        {"[{}, {\"x\": {\"n\": 1, \"n\": 1}}]", "at byte 11: a name given twice"},
        {"{\"\\u0041\": 1, \"A\": 2}", "given twice in one object: 'A'"},
        {"\"caf\xe9\"", "at byte 4: a byte of no UTF-8 character inside a string"},
        {"\"\xc0\xaf\"", "at byte 1: a byte of no UTF-8"},
        {"\"\xed\xa0\x80\"", "a byte of no UTF-8"},
        {"\"\xe2\x82\"", "a byte of no UTF-8"},
        {"\xfe\xff[]", "at byte 0: no value here"},
        {"\xef\xbb\xbf\xef\xbb\xbf[]", "at byte 3: no value here"},
    };
    std::string many = "[0";
    for (size_t i = 2; i < Tools::kJsonMaxValues; ++i) {
        many += ",0";
    }
    ASSERT_TRUE(Tools::ParseJson(many + "]", value).ok()) << "the array and its values: the most";
    ASSERT_FALSE(Tools::ParseJson(many + ",0]", value).ok());
    const Status tooMany = Tools::ParseJson("{\"x\": " + many + ",0]}", value);
    EXPECT_NE(tooMany.message().find("more values at once than the reader holds"),
              std::string::npos)
        << tooMany.message();
    const std::string longName(1000000, 'n');
    const Status named = Tools::ParseJson("{\"" + longName + "\":1,\"" + longName + "\":2}", value);
    EXPECT_NE(named.message().find("twice in one object: '" + std::string(40, 'n') + "...'"),
              std::string::npos);
    EXPECT_LT(named.message().size(), 200u) << "a message bounded whatever the text";
    for (const Case& c : cases) {
        const Status status = Tools::ParseJson(c.text, value);
        EXPECT_FALSE(status.ok()) << c.text;
        EXPECT_NE(status.message().find(c.says), std::string::npos)
            << c.text << ": " << status.message();
    }
}

// A UTF-8 byte order mark before the text is no part of it; valid UTF-8
// inside strings passes as it is.
TEST(JsonValueTest, AByteOrderMarkIsSkipped) {
    Tools::JsonValue value;
    ASSERT_TRUE(Tools::ParseJson("\xef\xbb\xbf {\"caf\xc3\xa9\": \"\xe2\x82\xac\"}", value).ok());
    ASSERT_NE(value.Find("caf\xc3\xa9"), nullptr);
    EXPECT_EQ(value.Find("caf\xc3\xa9")->text, "\xe2\x82\xac");
    const Status late = Tools::ParseJson("[1, \xef\xbb\xbf 2]", value);
    EXPECT_NE(late.message().find("at byte 4: no value here"), std::string::npos) << late.message();
}

// Long arrays are handed on an element at a time and not held: the tree
// keeps them empty; the path names where each lies; an array inside a
// streamed element is the element's; a refusal of an element ends the
// reading.
TEST(JsonValueTest, StreamedArraysAreHandedOnElementByElement) {
    std::string list = "[";
    const size_t count = 3 * Tools::kJsonMaxValues;  // more than the tree may hold
    for (size_t i = 0; i < count; ++i) {
        list +=
            (i == 0 ? "" : ",") + std::string("{\"i\": ") + std::to_string(i) + ", \"in\": [1]}";
    }
    list += "]";
    const std::string text = "{\"head\": {\"n\": 1, \"deep\": {\"list\": " + list +
                             "}}, \"list\": " + list + ", \"kept\": [[\"x\"]]}";
    size_t seen = 0;
    size_t deep = 0;
    Tools::JsonStream stream{
        [](const std::vector<std::string>& path) { return path.back() == "list"; },
        [&](const std::vector<std::string>& path, const Tools::JsonValue& element, size_t index) {
            EXPECT_EQ(element.Find("i")->number, static_cast<double>(index));
            EXPECT_EQ(element.Find("in")->items.size(), 1u) << "an element's own array kept";
            if (path == std::vector<std::string>{"list"}) {
                EXPECT_EQ(index, seen++);
            } else {
                EXPECT_EQ(path, (std::vector<std::string>{"head", "deep", "list"}));
                EXPECT_EQ(index, deep++);
            }
            return Status::Ok();
        }};
    Tools::JsonValue value;
    ASSERT_TRUE(Tools::ParseJson(text, value, &stream).ok());
    EXPECT_EQ(seen, count);
    EXPECT_EQ(deep, count);
    ASSERT_NE(value.Find("list"), nullptr);
    EXPECT_EQ(value.Find("list")->kind, Tools::JsonValue::kArray);
    EXPECT_TRUE(value.Find("list")->items.empty());
    EXPECT_EQ(value.Find("head")->Find("n")->number, 1);
    EXPECT_EQ(value.Find("kept")->items[0].items[0].text, "x") << "an array not streamed";

    // An array not streamed holds its elements, and more than the reader
    // holds is refused; a refusal of an element ends the reading.
    Tools::JsonStream topOnly{[](const std::vector<std::string>& path) {
                                  return path == std::vector<std::string>{"list"};
                              },
                              [](const std::vector<std::string>&, const Tools::JsonValue&, size_t) {
                                  return Status::Ok();
                              }};
    EXPECT_NE(Tools::ParseJson(text, value, &topOnly).message().find("more values at once"),
              std::string::npos);
    Tools::JsonStream refusing{
        [](const std::vector<std::string>& path) { return path.back() == "list"; },
        [](const std::vector<std::string>&, const Tools::JsonValue&, size_t index) {
            return index == 2 ? Status::Failure("entry 2: refused") : Status::Ok();
        }};
    EXPECT_EQ(Tools::ParseJson(text, value, &refusing).message(), "entry 2: refused");
}

}  // namespace
}  // namespace Tools
}  // namespace Kalvor
}  // namespace Vendor

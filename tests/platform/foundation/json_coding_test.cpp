/*
 * Checks that a JSON member decodes only into a type that can hold its value, and that encoding
 * refuses what JSON cannot carry. The decoding tests mostly go through one helper, which turns a
 * thrown DecodingError into false so that tables and single checks can state the expected outcome
 * per type. The failures of parsing and of member lookup are checked directly, as are the
 * EncodingErrors on the way out.
 */
#include "platform/foundation/json_coding.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

namespace json = platform::json;

// Parsing and decoding share the try, so malformed text also counts as refused. An exception that
// is not a DecodingError escapes and fails the test.
template <class T>
bool decodes(const char* text) {
    try {
        json::decodeMember<T>(json::parse(std::string(R"({"v":)") + text + "}"), "v");
        return true;
    } catch (const platform::DecodingError&) {
        return false;
    }
}

TEST(JsonDecoding, UnsignedFieldsTakeOnlyWholeNumbersInRange) {
    struct Case {
        const char* text;
        bool uint32;
        bool uint8;
    };
    // The value decides, not its spelling: 3.0 is whole and fits both types, while 1e3 is 1000,
    // which fits 32 bits but exceeds 255.
    const Case cases[] = {
        {"0", true, true},           {"255", true, true},          {"256", true, false},
        {"4294967295", true, false}, {"4294967296", false, false}, {"-1", false, false},
        {"1.5", false, false},       {"3.0", true, true},          {"1e3", true, false},
        {"-0.5", false, false},      {"\"7\"", false, false},      {"true", false, false},
        {"null", false, false},      {"[1]", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodes<std::uint32_t>(c.text), c.uint32) << c.text;
        EXPECT_EQ(decodes<std::uint8_t>(c.text), c.uint8) << c.text;
    }
    EXPECT_EQ(json::decodeMember<std::uint32_t>(json::parse(R"({"v":4294967295})"), "v"), 4294967295u);
}

TEST(JsonDecoding, SignedFieldsKeepTheirRange) {
    EXPECT_TRUE(decodes<std::int64_t>("-9223372036854775808"));
    EXPECT_TRUE(decodes<std::int64_t>("9223372036854775807"));
    EXPECT_FALSE(decodes<std::int64_t>("9223372036854775808"));
    EXPECT_FALSE(decodes<std::int64_t>("-2.5"));
    EXPECT_EQ(json::decodeMember<std::int64_t>(json::parse(R"({"v":-24})"), "v"), -24);
    EXPECT_TRUE(decodes<std::int32_t>("-2147483648"));
    EXPECT_FALSE(decodes<std::int32_t>("2147483648"));
}

TEST(JsonDecoding, OtherTypesMustMatchExactly) {
    EXPECT_TRUE(decodes<double>("-12.25"));
    EXPECT_TRUE(decodes<double>("3"));
    EXPECT_FALSE(decodes<double>("\"3\""));
    EXPECT_FALSE(decodes<double>("null"));
    EXPECT_TRUE(decodes<float>("3.4e38"));
    EXPECT_FALSE(decodes<float>("3.5e38"));
    // As a double this text lies slightly above the largest float, so a plain comparison with that
    // limit would refuse it. It must be rounded to float first. The next value lies past the
    // midpoint to the following step and rounds to infinity.
    EXPECT_TRUE(decodes<float>("3.4028235e38")) << "the shortest text of the largest float";
    EXPECT_FALSE(decodes<float>("-3.40282357e38")) << "rounds beyond the largest float";
    EXPECT_TRUE(decodes<bool>("false"));
    EXPECT_FALSE(decodes<bool>("0"));
    EXPECT_TRUE(decodes<std::string>("\"text\""));
    EXPECT_FALSE(decodes<std::string>("1"));
}

TEST(JsonDecoding, MissingKeysNonObjectsAndBadTextFail) {
    EXPECT_THROW(json::member(json::parse(R"({"other":1})"), "v"), platform::DecodingError);
    EXPECT_THROW(json::member(json::parse("[1]"), "v"), platform::DecodingError);
    EXPECT_THROW(json::parse("{\"v\":"), platform::DecodingError);
    EXPECT_THROW(json::parse("{} {}"), platform::DecodingError);
    EXPECT_THROW(json::parse("\"\xff\""), platform::DecodingError);
    try {
        json::member(json::parse("{}"), "gated");
    } catch (const platform::Error& error) {
        EXPECT_NE(error.description().find("\"gated\""), std::string::npos);
    }
}

TEST(JsonEncoding, RefusesNonFiniteNumbersAndBadText) {
    EXPECT_THROW(json::number(std::nan(""), "gain"), platform::EncodingError);
    EXPECT_THROW(json::number(INFINITY, "gain"), platform::EncodingError);
    EXPECT_EQ(json::serialize(json::number(0.1, "gain")), "0.1");
    EXPECT_THROW(json::serialize(json::Value("\xff")), platform::EncodingError);
}

TEST(JsonEncoding, KeepsKeysInTheOrderWritten) {
    json::Value value = json::Value::object();
    value["z"] = 1;
    // A sorting container would write this key first.
    value["a"] = 2;
    EXPECT_EQ(json::serialize(value), R"({"z":1,"a":2})");
}

} // namespace

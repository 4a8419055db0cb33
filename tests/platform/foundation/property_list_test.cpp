/*
 * Checks a property list value type and its binary and XML forms, by round trips and by input that
 * must be refused as a whole. Some bad input is correct encoder output with bytes overwritten; the
 * rest is assembled by hand, because it needs structures such as cycles or excessive depth. The
 * two refusal helpers accept only the error code of their own direction, so a failure of another
 * kind does not pass for a refusal. The depth limit is probed from both sides: a value at
 * plist::maximumDepth passes, one level more does not.
 */
#include "platform/foundation/property_list.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace plist = platform::plist;
using platform::Bytes;
using platform::PropertyListError;

// A string literal turned into a string_view ends at its first NUL, so a caller with a NUL inside
// the text passes a view with an explicit length.
Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Replaces the first occurrence of `from` in the bytes by `to` (of the same length).
Bytes patched(Bytes data, std::string_view from, std::string_view to) {
    const auto found = std::search(data.begin(), data.end(), from.begin(), from.end());
    EXPECT_NE(found, data.end()) << "pattern not in the encoded bytes";
    // EXPECT_NE does not stop the function, so this check keeps the copy from writing past the
    // end. Overwriting without a change of length leaves the absolute offsets inside a binary
    // property list valid.
    if (found != data.end()) {
        std::copy(to.begin(), to.end(), found);
    }
    return data;
}

// Holds the values most easily lost on the way: bytes that are not text, characters XML must
// escape, a character that needs a surrogate pair in UTF-16, empty strings and containers, both
// integer limits, and a real so small that it is subnormal.
plist::Value sample() {
    return plist::Dictionary{
        {"version", 3},
        {"workspace", Bytes{0x7b, 0x00, 0xff, 0x7d}},
        {"name", "Orvek <&> \xc3\xa9t\xc3\xa9 \xf0\x9f\xa5\x81"},
        {"empty", ""},
        {"nothing", Bytes{}},
        {"flags", plist::Array{true, false}},
        {"numbers", plist::Array{std::numeric_limits<plist::Integer>::min(), -1, 0, 4294967295u,
                                 std::numeric_limits<plist::Integer>::max(), 0.1, -2.5e300, 1e-320}},
        {"nested", plist::Dictionary{{"inner", plist::Array{plist::Dictionary{}, plist::Array{}}}}},
    };
}

// The depth counts the innermost empty array: 3 gives an array in an array in an array. A depth of
// 0 still gives one array.
plist::Value nested(std::size_t depth) {
    plist::Value value = plist::Array{};
    for (std::size_t i = 1; i < depth; ++i) {
        value = plist::Array{value};
    }
    return value;
}

bool refusedOnRead(const Bytes& data) {
    try {
        plist::decode(data);
        return false;
    } catch (const PropertyListError& error) {
        // An error with another code returns false and so fails the expectation, just as a
        // successful read does.
        return error.code() == PropertyListError::Code::readCorrupt;
    }
}

bool refusedOnWrite(const plist::Value& value, plist::Format format) {
    try {
        plist::encode(value, format);
        return false;
    } catch (const PropertyListError& error) {
        // A PropertyListError with any other code does not count as a refusal of the value.
        return error.code() == PropertyListError::Code::writeInvalid;
    }
}

TEST(PropertyList, EveryValueTypeRoundTripsThroughBothForms) {
    const Bytes binary = plist::encode(sample(), plist::Format::binary);
    const Bytes xml = plist::encode(sample(), plist::Format::xml);
    EXPECT_EQ(std::string(binary.begin(), binary.begin() + 8), "bplist00");
    EXPECT_NE(std::string(xml.begin(), xml.end()).find("<plist"), std::string::npos);
    EXPECT_EQ(plist::decode(binary), sample());
    EXPECT_EQ(plist::decode(xml), sample());
}

TEST(PropertyList, NonFiniteRealsRoundTripButNaNEqualsNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const plist::Format format : {plist::Format::binary, plist::Format::xml}) {
        // The elements are examined one by one because comparing the whole array with the original
        // would fail on the NaN.
        const plist::Value read = plist::decode(plist::encode(plist::Array{nan, inf, -inf}, format));
        const plist::Array& values = *read.array();
        ASSERT_EQ(values.size(), 3u);
        EXPECT_TRUE(std::isnan(*values[0].real()));
        EXPECT_EQ(*values[1].real(), inf);
        EXPECT_EQ(*values[2].real(), -inf);
        // The same object stands on both sides, so equality must not take a shortcut through
        // identity.
        EXPECT_NE(values[0], values[0]);
    }
}

TEST(PropertyList, AccessorsAnswerOnlyForTheirTypeAndRange) {
    const plist::Value integer = -1;
    EXPECT_EQ(integer.type(), plist::Value::Type::integer);
    EXPECT_EQ(integer.integer(), -1);
    EXPECT_EQ(integer.integer<std::int8_t>(), std::int8_t{-1});
    // A value out of range gives nothing instead of wrapping round to 4294967295.
    EXPECT_EQ(integer.integer<std::uint32_t>(), std::nullopt);
    EXPECT_EQ(integer.real(), std::nullopt);
    EXPECT_EQ(integer.boolean(), std::nullopt);
    EXPECT_EQ(integer.string(), nullptr);
    EXPECT_EQ(integer.data(), nullptr);
    EXPECT_EQ(integer.array(), nullptr);
    EXPECT_EQ(integer.dictionary(), nullptr);

    EXPECT_EQ(plist::Value(4294967295u).integer<std::uint32_t>(), 4294967295u);
    // This is 2^32, which a plain cast to 32 bits would turn into 0.
    EXPECT_EQ(plist::Value(std::int64_t{4294967296}).integer<std::uint32_t>(), std::nullopt);
    EXPECT_EQ(plist::Value(true).integer(), std::nullopt);
    EXPECT_EQ(plist::Value(1.0).integer(), std::nullopt);
    // Same contents of another type are not equal.
    EXPECT_NE(plist::Value(1), plist::Value(1.0));
    EXPECT_NE(plist::Value(1), plist::Value(true));
    EXPECT_NE(plist::Value("a"), plist::Value(Bytes{'a'}));
}

TEST(PropertyList, DictionaryKeepsOneValuePerKeyInKeyOrder) {
    plist::Dictionary dictionary{{"b", 1}, {"a", 2}};
    // Setting an existing key replaces its value, which is why the size below is 3 after two
    // entries and two calls of set.
    dictionary.set("b", "replaced");
    dictionary.set("c", 3);
    ASSERT_EQ(dictionary.size(), 3u);
    EXPECT_EQ(*dictionary.find("b"), plist::Value("replaced"));
    EXPECT_EQ(dictionary.find("missing"), nullptr);
    std::string keys;
    for (const auto& [key, value] : dictionary) keys += key;
    EXPECT_EQ(keys, "abc");

    EXPECT_TRUE(dictionary.erase("a"));
    EXPECT_FALSE(dictionary.erase("a"));
    EXPECT_FALSE(dictionary.contains("a"));
    // Equality does not depend on the order in which the entries were given.
    EXPECT_EQ(dictionary, (plist::Dictionary{{"c", 3}, {"b", "replaced"}}));

    // The repeated keys are not neighbours, so comparing adjacent entries as given would miss
    // them. A duplicate refuses the whole list instead of letting one entry win.
    EXPECT_FALSE(plist::Dictionary::fromUniqueEntries({{"x", 1}, {"y", 2}, {"x", 3}}));
    EXPECT_EQ(plist::Dictionary::fromUniqueEntries({{"y", 2}, {"x", 1}}), (plist::Dictionary{{"x", 1}, {"y", 2}}));
}

TEST(PropertyList, BadInputIsRefusedAsAWhole) {
    // The X in the key is a placeholder that is later overwritten with a NUL, which keeps the
    // length of the key.
    const Bytes binaryDictionary = plist::encode(plist::Dictionary{{"aXb", true}, {"b", false}}, plist::Format::binary);
    // libplist writes a string with a non-ASCII character as UTF-16.
    const Bytes utf16Key = plist::encode(plist::Dictionary{{"\xc3\xa9X", true}}, plist::Format::binary);
    Bytes badTrailer = binaryDictionary;
    badTrailer[badTrailer.size() - 1] = 0xff; // offset table beyond the data
    Bytes truncated = binaryDictionary;
    // A binary property list is read from the 32-byte trailer at its end, so losing 5 bytes shifts
    // every field in it.
    truncated.resize(truncated.size() - 5);
    const Bytes uid = {0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd1, 0x01, 0x02, 0x51, 0x6b, 0x80, 0x03, 0x08, 0x0b,
                       0x0d, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03,
                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0f};
    std::string deep = "<plist>";
    // The tags are balanced, so the depth is the only thing wrong with this text.
    for (std::size_t i = 0; i < plist::maximumDepth + 1; ++i) deep += "<array>";
    for (std::size_t i = 0; i < plist::maximumDepth + 1; ++i) deep += "</array>";
    deep += "</plist>";

    // The labels tell which case failed. For the duplicate key: a one-letter ASCII string is
    // stored in binary as the byte 0x51, which is Q, followed by the letter. Changing Qb to Qa
    // therefore makes both keys a.
    const struct {
        const char* what;
        Bytes data;
    } cases[] = {
        {"no bytes", {}},
        {"not a property list", bytes("garbage")},
        {"unterminated XML", bytes("<plist><string>a")},
        {"XML with a NUL byte", bytes(std::string_view("<plist><string>a\0b</string></plist>", 35))},
        {"XML string that is not UTF-8", bytes("<plist><string>a\xff</string></plist>")},
        {"XML date", bytes("<plist><date>2020-01-01T00:00:00Z</date></plist>")},
        {"binary UID", uid},
        {"binary with its trailer pointing outside", badTrailer},
        {"binary cut short", truncated},
        {"binary key with a NUL", patched(binaryDictionary, "aXb", std::string_view("a\0b", 3))},
        {"binary UTF-16 key with a NUL", patched(utf16Key, std::string_view("\0X", 2), std::string_view("\0\0", 2))},
        {"binary key given twice",
         patched(plist::encode(plist::Dictionary{{"a", true}, {"b", false}}, plist::Format::binary), "Qb", "Qa")},
        {"nesting too deep", bytes(deep)},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(refusedOnRead(c.data)) << c.what;
    }
    // The unpatched forms read.
    EXPECT_EQ(plist::decode(binaryDictionary), (plist::Dictionary{{"aXb", true}, {"b", false}}));
    EXPECT_EQ(plist::decode(utf16Key), (plist::Dictionary{{"\xc3\xa9X", true}}));
    // Exactly the limit must still read, which shows that the refusal above comes from the one
    // extra level.
    EXPECT_EQ(plist::decode(plist::encode(nested(plist::maximumDepth), plist::Format::binary)),
              nested(plist::maximumDepth));
}

// Writes the lowest size bytes of the value, most significant first: 258 in 4 bytes becomes 0, 0,
// 1, 2. Higher bits are dropped, and size must not exceed 8, the width of the value.
void putBigEndian(Bytes& out, std::uint64_t value, int size) {
    for (int shift = 8 * (size - 1); shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A binary property list of the given objects, references and offsets four bytes wide.
Bytes binaryPlist(const std::vector<Bytes>& objects) {
    Bytes out = bytes("bplist00");
    std::vector<std::uint64_t> offsets;
    for (const Bytes& object : objects) {
        // Offsets count from the start of the file, so the first object is at 8, right after the
        // header.
        offsets.push_back(out.size());
        out.insert(out.end(), object.begin(), object.end());
    }
    // Taken before the offsets are appended, because the trailer must hold the place where the
    // table starts.
    const std::uint64_t table = out.size();
    for (const std::uint64_t offset : offsets) putBigEndian(out, offset, 4);
    // The trailer begins here: six bytes left at zero, then the width of an offset and the width
    // of a reference. Three 8-byte numbers complete its 32 bytes.
    out.insert(out.end(), {0, 0, 0, 0, 0, 0, 4, 4});
    putBigEndian(out, objects.size(), 8);
    // The root is object 0, so the first object passed in is the outermost one.
    putBigEndian(out, 0, 8);
    putBigEndian(out, table, 8);
    return out;
}

// An array object of the given object references (fewer than 15).
Bytes arrayObject(std::initializer_list<std::uint32_t> references) {
    // The low four bits of the marker hold the count, so two references give 0xA2. The value 15
    // would announce a separate count object, hence the limit.
    Bytes object{static_cast<std::uint8_t>(0xA0 | references.size())};
    for (const std::uint32_t reference : references) putBigEndian(object, reference, 4);
    return object;
}

// Each level one array holding the next; the last is empty.
Bytes binaryChain(std::size_t depth) {
    std::vector<Bytes> objects;
    // Depth 3 gives object 0 holding 1, object 1 holding 2, and the empty object 2 added after the
    // loop. Writing the condition as i + 1 < depth avoids an underflow at depth 0.
    for (std::uint32_t i = 0; i + 1 < depth; ++i) objects.push_back(arrayObject({i + 1}));
    objects.push_back(arrayObject({}));
    return binaryPlist(objects);
}

// The entity in the document type contains a quoted tag that must not be counted as a level. The
// text in between follows each opening tag, where a commented closing tag would hide the depth
// from a naive counter and a commented opening tag would exaggerate it.
std::string xmlChain(std::size_t depth, std::string_view between = "") {
    std::string text = "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"<dict>\">]><plist version=\"1.0\">";
    for (std::size_t i = 0; i < depth; ++i) text.append("<array>").append(between);
    for (std::size_t i = 0; i < depth; ++i) text += "</array>";
    return text + "</plist>";
}

// libplist recurses per level while parsing and freeing: such input must be refused before.
TEST(PropertyList, DepthAndSizeBombsAreRefusedBeforeParsing) {
    std::vector<Bytes> doubling; // each level refers twice to the next: 2^40 nodes when expanded
    for (std::uint32_t i = 0; i < 40; ++i) doubling.push_back(arrayObject({i + 1, i + 1}));
    // The shared leaf ends the chain: 41 small objects in the file stand for 2^40 leaves once
    // expanded.
    doubling.push_back(Bytes{0x09});
    // Arrays that hold themselves or each other have no finite depth, so following their
    // references without a limit would not end. The last case refers to object 1 in a file that
    // has only object 0.
    const struct {
        const char* what;
        Bytes data;
    } cases[] = {
        {"180,000 nested XML arrays", bytes(xmlChain(180000))},
        {"XML one level too deep", bytes(xmlChain(plist::maximumDepth + 1, "<!-- </array> -->"))},
        {"90,000 nested binary arrays", binaryChain(90000)},
        {"binary one level too deep", binaryChain(plist::maximumDepth + 1)},
        {"binary references doubling per level", binaryPlist(doubling)},
        {"binary array holding itself", binaryPlist({arrayObject({0})})},
        {"binary arrays holding each other", binaryPlist({arrayObject({1}), arrayObject({0})})},
        {"binary reference beyond the objects", binaryPlist({arrayObject({1})})},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(refusedOnRead(c.data)) << c.what;
    }
    // At the limit both forms read; comments, CDATA and quoted '>' do not count as levels.
    EXPECT_FALSE(refusedOnRead(binaryChain(plist::maximumDepth)));
    EXPECT_FALSE(refusedOnRead(bytes(xmlChain(plist::maximumDepth, "<!-- <array> -->"))));
    EXPECT_FALSE(refusedOnRead(bytes(xmlChain(plist::maximumDepth))));
    EXPECT_FALSE(refusedOnRead(plist::encode(nested(plist::maximumDepth), plist::Format::xml)));
    // A shared leaf is fine: libplist itself writes equal values once.
    const plist::Value repeated = plist::Array(100, plist::Value("same text"));
    EXPECT_EQ(plist::decode(plist::encode(repeated, plist::Format::binary)), repeated);
}

TEST(PropertyList, TextThatCannotBeWrittenIsRefused) {
    // The invalid texts differ in kind: a lone Latin-1 byte, a slash spelled in two bytes, and the
    // encoded surrogate U+D800. Keys have to meet the same rules as values.
    const struct {
        const char* what;
        plist::Value value;
    } cases[] = {
        {"string not UTF-8", "caf\xe9"},
        {"overlong UTF-8", "\xc0\xaf"},
        {"UTF-8 surrogate", "\xed\xa0\x80"},
        {"string with a NUL", std::string("a\0b", 3)},
        {"key not UTF-8", plist::Dictionary{{"\xff", 1}}},
        {"key with a NUL", plist::Dictionary{{std::string("a\0b", 3), 1}}},
        {"nesting too deep", nested(plist::maximumDepth + 1)},
    };
    for (const auto& c : cases) {
        // Both forms must refuse the same values, so whether a value can be written does not
        // depend on the format chosen.
        for (const plist::Format format : {plist::Format::binary, plist::Format::xml}) {
            EXPECT_TRUE(refusedOnWrite(c.value, format)) << c.what;
        }
    }
}

} // namespace

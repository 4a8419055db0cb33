/*
 * Checks how OrvekDocument is written as JSON, read back, validated and compared. Most tests start
 * from fullDocument(), change one thing and look at the result. Decoding and validity are tested
 * apart: a wrong type or a missing key throws while decoding, but a wrong count or an out-of-range
 * value decodes and is caught only by isValid(). Callers therefore need both steps before they use
 * a document.
 */
#include "model/document.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "fixtures.h"

namespace {

namespace json = platform::json;

// Lists the keys in the order the object yields them. The tests compare that order, so the names
// must not be sorted here.
std::vector<std::string> keys(const json::Value& object) {
    std::vector<std::string> names;
    for (const auto& [key, value] : object.items()) names.push_back(key);
    return names;
}

// Turns the encoded bytes into a string, so the tests can search the exact output and parse it
// again.
std::string text(const OrvekDocument& document) {
    const platform::Bytes bytes = document.encode();
    return std::string(bytes.begin(), bytes.end());
}

TEST(OrvekDocument, EncodesCompactlyWithKeysInTableOrder) {
    OrvekDocument document = fullDocument();
    const std::string written = text(document);
    // Looks for whitespace anywhere in the output, so it also relies on no string in
    // fullDocument() containing a space.
    EXPECT_EQ(written.find_first_of(" \n\t"), std::string::npos);
    const json::Value value = json::parse(written);
    EXPECT_EQ(keys(value), (std::vector<std::string>{"patterns", "sound", "kit", "tempo", "slot", "followsHost",
                                                     "samplePads"}));
    // Pattern 0 has no sample rows, so the key is left out altogether rather than written as null.
    // Pattern 2 has them and gains the key.
    EXPECT_EQ(keys(value["patterns"][0]), (std::vector<std::string>{"rows", "length"}));
    EXPECT_EQ(keys(value["patterns"][2]), (std::vector<std::string>{"rows", "length", "sampleRows"}));
    EXPECT_EQ(keys(value["sound"]),
              (std::vector<std::string>{"voices", "macros", "effects", "muted", "solo", "swing", "humanize"}));
    // An empty pad is written as null and keeps its place in the array, because a pad is known
    // only by its index.
    EXPECT_TRUE(value["samplePads"][1].is_null());
    EXPECT_EQ(value["samplePads"][0], padSetting('a').toJSON());
    EXPECT_EQ(value["followsHost"], true);
    // Compares raw text from the kit key to the end, which also fixes how the numbers and the
    // boolean are written. The samplePads tail is taken from the output itself, so only the part
    // before it is checked here.
    EXPECT_EQ(written.substr(written.find("\"kit\"")), R"("kit":2,"tempo":133,"slot":3,"followsHost":true,)" +
                                                          written.substr(written.find("\"samplePads\"")));

    // With no pad list at all the key disappears, unlike a list of empty pads, which is still
    // written.
    document.samplePads.reset();
    EXPECT_EQ(keys(json::parse(text(document))),
              (std::vector<std::string>{"patterns", "sound", "kit", "tempo", "slot", "followsHost"}));
}

TEST(OrvekDocument, RoundTripsThroughJSON) {
    const OrvekDocument document = fullDocument();
    ASSERT_TRUE(document.isValid());
    EXPECT_EQ(OrvekDocument::fromDecoder(document.encode()), document);
    EXPECT_EQ(OrvekDocument::fromDecoder(text(document)), document);
    EXPECT_EQ(OrvekDocument::fromJSON(document.toJSON()), document);
    // A decoded grid keeps 32 zero sample rows.
    OrvekDocument zeros;
    zeros.patterns[1].sampleRows = std::vector<std::uint32_t>(32, 0);
    EXPECT_EQ(OrvekDocument::fromDecoder(zeros.encode()), zeros);
    // Zero rows that are present differ from absent rows, so decoding must not drop them as if
    // they meant nothing.
    EXPECT_NE(OrvekDocument::fromDecoder(zeros.encode()), OrvekDocument{});
}

TEST(OrvekDocument, MissingOrNullSamplePadsReadAsAbsent) {
    json::Value value = fullDocument().toJSON();
    value.erase("samplePads");
    const OrvekDocument missing = OrvekDocument::fromJSON(value);
    value["samplePads"] = nullptr;
    // Unknown keys are skipped even though the known ones are read strictly.
    value["unknown"] = "ignored";
    const OrvekDocument null = OrvekDocument::fromJSON(value);
    for (const OrvekDocument& document : {missing, null}) {
        EXPECT_FALSE(document.samplePads);
        EXPECT_TRUE(document.isValid());
        // A null that was read in is not written back; the absent form has just one spelling on
        // output.
        EXPECT_FALSE(document.toJSON().contains("samplePads"));
    }
}

TEST(OrvekDocument, DecodingIsStrict) {
    const json::Value good = fullDocument().toJSON();
    // Each case edits its own copy of the good document, so it carries a single fault and a throw
    // can come from nothing else.
    const auto edited = [&](auto change) {
        json::Value value = good;
        change(value);
        return value;
    };
    // The numeric cases sit just outside what the fields hold. 4294967296 is 2^32, one more than a
    // 32-bit row can store, and 18446744073709551615 is 2^64 - 1, which does not fit the signed
    // 64-bit tempo. Fractions, text and null are refused rather than converted.
    const struct {
        const char* what;
        json::Value value;
    } cases[] = {
        {"followsHost missing", edited([](json::Value& v) { v.erase("followsHost"); })},
        {"patterns missing", edited([](json::Value& v) { v.erase("patterns"); })},
        {"sound missing", edited([](json::Value& v) { v.erase("sound"); })},
        {"kit missing", edited([](json::Value& v) { v.erase("kit"); })},
        {"tempo missing", edited([](json::Value& v) { v.erase("tempo"); })},
        {"slot missing", edited([](json::Value& v) { v.erase("slot"); })},
        {"kit 1.5", edited([](json::Value& v) { v["kit"] = 1.5; })},
        {"kit as text", edited([](json::Value& v) { v["kit"] = "1"; })},
        {"tempo beyond 64 bits", edited([](json::Value& v) { v["tempo"] = 18446744073709551615u; })},
        {"slot null", edited([](json::Value& v) { v["slot"] = nullptr; })},
        {"followsHost 1", edited([](json::Value& v) { v["followsHost"] = 1; })},
        {"patterns an object", edited([](json::Value& v) { v["patterns"] = json::Value::object(); })},
        {"a pattern not an object", edited([](json::Value& v) { v["patterns"][1] = 7; })},
        {"rows missing", edited([](json::Value& v) { v["patterns"][0].erase("rows"); })},
        {"length missing", edited([](json::Value& v) { v["patterns"][0].erase("length"); })},
        {"a negative row", edited([](json::Value& v) { v["patterns"][0]["rows"][4] = -1; })},
        {"a row above 32 bits", edited([](json::Value& v) { v["patterns"][0]["rows"][4] = 4294967296u; })},
        {"a fractional sample row", edited([](json::Value& v) { v["patterns"][2]["sampleRows"][0] = 0.5; })},
        {"sampleRows an object", edited([](json::Value& v) { v["patterns"][2]["sampleRows"] = json::Value::object(); })},
        {"length 16.5", edited([](json::Value& v) { v["patterns"][0]["length"] = 16.5; })},
        {"sound without solo", edited([](json::Value& v) { v["sound"].erase("solo"); })},
        {"samplePads a number", edited([](json::Value& v) { v["samplePads"] = 3; })},
        {"a pad a number", edited([](json::Value& v) { v["samplePads"][2] = 3; })},
        {"a pad without a name", edited([](json::Value& v) { v["samplePads"][0].erase("name"); })},
        {"a pad's frame count negative", edited([](json::Value& v) { v["samplePads"][0]["asset"]["frameCount"] = -1; })},
        {"not an object", json::Value::array()},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(OrvekDocument::fromJSON(c.value), platform::DecodingError) << c.what;
    }
    // Empty input, an unclosed object, text after the end, a cut-off literal and a byte that is
    // not UTF-8. Errors from the JSON parser must reach the caller as DecodingError too, so that
    // one catch is enough.
    for (const char* bad : {"", "{", "{\"patterns\":[]} x", "nul", "\"\xff\""}) {
        EXPECT_THROW(OrvekDocument::fromDecoder(std::string_view(bad)), platform::DecodingError) << bad;
    }
}

TEST(OrvekDocument, DecodingDoesNotValidate) {
    json::Value value = fullDocument().toJSON();
    value["tempo"] = 300;
    // Drops the last of four patterns; the next two lines shorten 68 rows to 67 and 8 pads to 7.
    // Each is well-typed JSON, so decoding has to keep the short lists as they are, without
    // padding or refusing them.
    value["patterns"].erase(3);
    value["patterns"][0]["rows"].erase(0);
    value["samplePads"].erase(7);
    value["samplePads"][0]["end"] = -0.5;
    const OrvekDocument document = OrvekDocument::fromDecoder(json::serialize(value));
    EXPECT_EQ(document.tempo, 300);
    EXPECT_EQ(document.patterns.size(), 3u);
    EXPECT_EQ(document.patterns[0].rows.size(), 67u);
    EXPECT_EQ(document.samplePads->size(), 7u);
    // The faults are reported here, not by fromDecoder.
    EXPECT_FALSE(document.isValid());
}

TEST(OrvekDocument, ValidityFollowsEveryRule) {
    using Change = void (*)(OrvekDocument&);
    // Each change is applied alone to a fresh full document. Where a limit is numeric, the table
    // holds values on both sides of it: tempo 40 and 240 pass while 39 and 241 fail, and kit and
    // slot are treated alike. Keep such pairs together when a limit moves.
    const struct {
        const char* what;
        // A plain function pointer is enough because none of the lambdas captures anything.
        Change change;
        bool valid;
    } cases[] = {
        {"as built", [](OrvekDocument&) {}, true},
        {"default", [](OrvekDocument& d) { d = OrvekDocument{}; }, true},
        {"swing 99 and every mute bit", [](OrvekDocument& d) { d.sound.swing = 99, d.sound.muted = 0xFFFFFFFFu; }, true},
        {"32 zero sample rows", [](OrvekDocument& d) { d.patterns[0].sampleRows = std::vector<std::uint32_t>(32); }, true},
        {"eight empty pads", [](OrvekDocument& d) { d.samplePads = std::vector<std::optional<OrvekSampleSetting>>(8); }, true},
        {"no pads", [](OrvekDocument& d) { d.samplePads.reset(); }, true},
        {"limits", [](OrvekDocument& d) { d.tempo = 40, d.kit = 0, d.slot = 0; }, true},
        {"other limits", [](OrvekDocument& d) { d.tempo = 240, d.kit = 2, d.slot = 3; }, true},
        {"one asset on two pads", [](OrvekDocument& d) { (*d.samplePads)[7] = padSetting('a'); }, true},
        {"3 patterns", [](OrvekDocument& d) { d.patterns.pop_back(); }, false},
        {"5 patterns", [](OrvekDocument& d) { d.patterns.emplace_back(); }, false},
        {"67 rows", [](OrvekDocument& d) { d.patterns[3].rows.pop_back(); }, false},
        {"69 rows", [](OrvekDocument& d) { d.patterns[0].rows.push_back(0); }, false},
        {"length 48", [](OrvekDocument& d) { d.patterns[1].length = 48; }, false},
        {"length 0", [](OrvekDocument& d) { d.patterns[1].length = 0; }, false},
        {"31 sample rows", [](OrvekDocument& d) { d.patterns[2].sampleRows->pop_back(); }, false},
        {"empty sample rows", [](OrvekDocument& d) { d.patterns[0].sampleRows = std::vector<std::uint32_t>{}; }, false},
        {"67 voices", [](OrvekDocument& d) { d.sound.voices.pop_back(); }, false},
        {"NaN macro", [](OrvekDocument& d) { d.sound.macros[2] = std::numeric_limits<float>::quiet_NaN(); }, false},
        {"tempo 39", [](OrvekDocument& d) { d.tempo = 39; }, false},
        {"tempo 241", [](OrvekDocument& d) { d.tempo = 241; }, false},
        {"kit 3", [](OrvekDocument& d) { d.kit = 3; }, false},
        {"kit -1", [](OrvekDocument& d) { d.kit = -1; }, false},
        {"slot -1", [](OrvekDocument& d) { d.slot = -1; }, false},
        {"slot 4", [](OrvekDocument& d) { d.slot = 4; }, false},
        {"7 pads", [](OrvekDocument& d) { d.samplePads->pop_back(); }, false},
        {"9 pads", [](OrvekDocument& d) { d.samplePads->emplace_back(); }, false},
        {"pad end -0.5", [](OrvekDocument& d) { (*d.samplePads)[0]->end = -0.5; }, false},
        {"pad without a name", [](OrvekDocument& d) { (*d.samplePads)[6]->name.clear(); }, false},
        {"upper-case digest", [](OrvekDocument& d) { (*d.samplePads)[0]->asset.digest = std::string(64, 'A'); }, false},
        {"rate 7999", [](OrvekDocument& d) { (*d.samplePads)[0]->asset.sampleRate = 7999; }, false},
        {"one digest in two formats",
         [](OrvekDocument& d) {
             (*d.samplePads)[3] = padSetting('a');
             (*d.samplePads)[3]->asset.channelCount = 1;
         },
         false},
        {"over the audio budget",
         [](OrvekDocument& d) {
             // Two distinct assets of 30 s at 192 kHz in stereo: 2 x 46 MB.
             (*d.samplePads)[0]->asset = assetRef('c', 192000, 5760000, 2);
             (*d.samplePads)[6]->asset = assetRef('d', 192000, 5760000, 2);
         },
         false},
    };
    for (const auto& c : cases) {
        OrvekDocument document = fullDocument();
        c.change(document);
        EXPECT_EQ(document.isValid(), c.valid) << c.what;
    }
    // One 30-second asset at 192 kHz in stereo fits.
    OrvekDocument single = fullDocument();
    (*single.samplePads)[0]->asset = assetRef('c', 192000, 5760000, 2);
    (*single.samplePads)[6].reset();
    // 5760000 frames x 2 channels x 4 bytes is 46080000 bytes, which fits. The two assets in the
    // table come to 92160000, which does not, so the budget lies between the two. Pad 6 is emptied
    // first so that its own asset does not add to the sum.
    EXPECT_TRUE(single.isValid());
}

TEST(OrvekDocument, EqualityTellsEmptyPadsAndNaNSoundsApart) {
    EXPECT_EQ(fullDocument(), fullDocument());
    OrvekDocument emptied = fullDocument();
    (*emptied.samplePads)[0].reset();
    // A pad list with one pad emptied still has eight entries, so equality has to look at whether
    // each entry is present.
    EXPECT_NE(emptied, fullDocument());
    OrvekDocument eightEmpty;
    eightEmpty.samplePads = std::vector<std::optional<OrvekSampleSetting>>(8);
    // Eight empty pads and no pad list are both valid, yet they count as different documents.
    EXPECT_NE(eightEmpty, OrvekDocument{});
    OrvekDocument a = fullDocument();
    OrvekDocument b = fullDocument();
    // Both documents get the same NaN and still differ, because floats are compared by value and
    // NaN equals nothing. A document with a NaN is not even equal to its own copy.
    a.sound.voices[0] = b.sound.voices[0] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NE(a, b);
    OrvekDocument changed = fullDocument();
    (*changed.samplePads)[6]->gain += 1;
    EXPECT_NE(changed, fullDocument());
    // Steps through the three integer fields by member pointer. Each goes down by one from the
    // full document, for example tempo 133 to 132, so a field left out of the comparison would
    // show.
    for (std::int64_t OrvekDocument::*field : {&OrvekDocument::kit, &OrvekDocument::tempo, &OrvekDocument::slot}) {
        OrvekDocument other = fullDocument();
        other.*field -= 1;
        EXPECT_NE(other, fullDocument());
    }
    OrvekDocument following = fullDocument();
    following.followsHost = false;
    EXPECT_NE(following, fullDocument());
}

TEST(OrvekDocument, SampleAssetRefsListPresentPadsInOrder) {
    OrvekDocument document = fullDocument();
    (*document.samplePads)[7] = padSetting('a');
    // Empty pads are skipped and a repeated asset is listed again: pads 0, 6 and 7 give a, b, a.
    // Callers that need distinct assets have to remove duplicates themselves.
    EXPECT_EQ(document.sampleAssetRefs(), (std::vector<OrvekSampleAssetRef>{assetRef('a'), assetRef('b'), assetRef('a')}));
    document.samplePads.reset();
    EXPECT_TRUE(document.sampleAssetRefs().empty());
}

TEST(OrvekDocument, ANonFiniteSoundFailsToEncode) {
    OrvekDocument document;
    document.sound.effects[0] = std::numeric_limits<float>::infinity();
    // JSON has no way to write infinity, so encoding throws instead of putting out a document that
    // could not be read back.
    EXPECT_THROW(document.encode(), platform::EncodingError);
}

} // namespace

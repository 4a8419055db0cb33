/*
 * Tests a live take as data: its JSON form, the rules of isValid and the list of its sample
 * references. Decoding and validity are separate steps, so the JSON tests expect exceptions for
 * wrong types or ranges, while the validity tests change a take in memory and expect true or
 * false. Most start from simpleTake, a take without frozen samples, or from padTake, which has a
 * drum note, a pad start and one frozen sample. A table row should break a single rule, so some
 * rows adjust further fields to keep the other rules satisfied.
 */
#include "storage/live_take.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "take_fixtures.h"

namespace {

namespace json = platform::json;
using Kind = OrvekTakeNoteKind;

// Goes through text and back, so that the tests edit the value a reader of a stored take would
// get, not the one toJSON builds in memory.
json::Value takeJSON(const OrvekLiveTake& take) { return json::parse(json::serialize(take.toJSON())); }

TEST(OrvekLiveTakeJSON, RoundTripsEveryField) {
    OrvekLiveTake take = padTake();
    take.name = "Grüße \"live\"";
    take.rate = 44100.5;
    take.notes.push_back(takeEvent(200, Kind::acidNote, 60, 0.1f, 2205, 1));
    take.notes.push_back(takeEvent(300, Kind::padStop, 2, 0, 0, 1));
    take.settings.push_back(segment(400, 133.25, 2));
    take.settings.back().sound.macros[1] = 0.3f;
    // Bit 20 lies above the drum lanes 0 to 15. It must come back unchanged, not be masked off.
    take.settings.back().sound.solo = 1u << 20;

    const std::string text = json::serialize(take.toJSON());
    EXPECT_NE(text.find("\"id\":\"0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0\""), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos); // compact

    const OrvekLiveTake back = OrvekLiveTake::fromJSON(json::parse(text));
    EXPECT_EQ(back.id, take.id);
    EXPECT_EQ(back.toJSON(), take.toJSON());
    // padTake brings two notes and one settings segment, so index 2 here and index 1 below are the
    // first ones added above. Exact equality on 0.1f requires the text to carry enough digits to
    // restore the same float.
    EXPECT_EQ(back.notes[2].velocity, 0.1f);
    EXPECT_EQ(back.settings[1].sound, take.settings[1].sound);
    EXPECT_EQ(back.frozenSamples, take.frozenSamples);
    EXPECT_TRUE(back.isValid());
}

// A missing key and an empty array are different states that both survive: the first decodes to an
// empty optional, the second to an optional holding an empty vector. For validity they count the
// same, since neither contains a sample and version 2 needs at least one.
TEST(OrvekLiveTakeJSON, FrozenSamplesAbsentOrEmpty) {
    json::Value absent = takeJSON(simpleTake());
    EXPECT_FALSE(absent.contains("frozenSamples"));
    json::Value empty = absent;
    empty["frozenSamples"] = json::Value::array();

    for (const json::Value* value : {&absent, &empty}) {
        OrvekLiveTake take = OrvekLiveTake::fromJSON(*value);
        // The pointer comparison tells which of the two values this pass handles; only the empty
        // array may give an engaged optional.
        EXPECT_EQ(take.frozenSamples.has_value(), value == &empty);
        EXPECT_TRUE(take.isValid());
        take.version = 2;
        EXPECT_FALSE(take.isValid());
    }
    // The encoding direction: an engaged but empty vector is written as an array instead of being
    // left out.
    OrvekLiveTake withEmpty = simpleTake();
    withEmpty.frozenSamples.emplace();
    EXPECT_EQ(takeJSON(withEmpty)["frozenSamples"], json::Value::array());
}

// Rows sit just outside what the target types hold: 4294967296 is 2 to the power 32, one more than
// an unsigned 32-bit count can store, 256 is one more than fits in 8 bits, and 1e39 exceeds the
// largest float, about 3.4e38. A number such as 48000.0 is accepted because its value is whole,
// however it was written.
TEST(OrvekLiveTakeJSON, DecodingChecksTypesAndRanges) {
    const struct {
        const char* what;
        void (*change)(json::Value&);
        bool decodes;
    } cases[] = {
        {"as written", [](json::Value&) {}, true},
        {"lowercase id", [](json::Value& v) { v["id"] = "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0"; }, true},
        {"unknown key", [](json::Value& v) { v["extra"] = {1, 2}; }, true},
        {"whole number with a fraction part", [](json::Value& v) { v["frames"] = 48000.0; }, true},
        {"frames negative", [](json::Value& v) { v["frames"] = -1; }, false},
        {"frames fractional", [](json::Value& v) { v["frames"] = 1.5; }, false},
        {"frames above 32 bits", [](json::Value& v) { v["frames"] = 4294967296LL; }, false},
        {"kind 256", [](json::Value& v) { v["notes"][0]["kind"] = 256; }, false},
        {"velocity a string", [](json::Value& v) { v["notes"][0]["velocity"] = "1"; }, false},
        {"velocity beyond a float", [](json::Value& v) { v["notes"][0]["velocity"] = 1e39; }, false},
        {"id not a UUID", [](json::Value& v) { v["id"] = "take-1"; }, false},
        {"id a number", [](json::Value& v) { v["id"] = 7; }, false},
        {"notes missing", [](json::Value& v) { v.erase("notes"); }, false},
        {"note without slide", [](json::Value& v) { v["notes"][0].erase("slide"); }, false},
        {"settings an object", [](json::Value& v) { v["settings"] = json::Value::object(); }, false},
        {"sound missing", [](json::Value& v) { v["settings"][0].erase("sound"); }, false},
        {"frozen samples an object", [](json::Value& v) { v["frozenSamples"] = json::Value::object(); }, false},
        {"version fractional", [](json::Value& v) { v["version"] = 1.5; }, false},
    };
    for (const auto& c : cases) {
        // Built anew for each row, so that a key erased or replaced by one row cannot affect the
        // next.
        json::Value value = takeJSON(simpleTake());
        c.change(value);
        if (c.decodes) {
            EXPECT_NO_THROW(OrvekLiveTake::fromJSON(value)) << c.what;
        } else {
            EXPECT_THROW(OrvekLiveTake::fromJSON(value), platform::DecodingError) << c.what;
        }
    }
}

// Limits are tested on both sides. padTake has two notes, so inserting 32766 gives the permitted
// 32768 and 32767 gives one too many. The name limit counts UTF-8 bytes: x and 200 two-byte é make
// 401 bytes, too long despite only 201 characters. Length is limited by time: at rate 8000, thirty
// minutes are 1800 * 8000 = 14,400,000 frames, and one more fails.
TEST(OrvekLiveTakeValidity, EveryRuleAndItsBoundaries) {
    // NaN compares false with everything, so a check that only rejects values below the minimum or
    // above the maximum would let it through. The NaN rows guard against such a rewrite.
    const double nan = std::nan("");
    const float nanf = std::numeric_limits<float>::quiet_NaN();
    // What gate means depends on the kind. For an acid note it is a length of at most 20 seconds,
    // 960000 frames at rate 48000, and it may run past the end of the take. For a pad start it is
    // the token of a frozen sample, so 4000000000 is fine if a sample has that token. Notes may
    // share a frame but not go backwards, whereas settings segments must strictly increase,
    // beginning at frame 0.
    const struct {
        const char* what;
        // std::function instead of a plain function pointer, because some rows capture a NaN.
        std::function<void(OrvekLiveTake&)> change;
        bool valid;
    } cases[] = {
        {"pad take as built", [](OrvekLiveTake&) {}, true},
        {"version 3", [](OrvekLiveTake& t) { t.version = 3; }, false},
        {"version 1 with a frozen sample", [](OrvekLiveTake& t) { t.version = 1; }, false},
        {"version 2 without frozen samples",
         [](OrvekLiveTake& t) { t.frozenSamples.reset(), t.notes.pop_back(); }, false},
        {"version 1 without pads", [](OrvekLiveTake& t) { t.frozenSamples.reset(), t.notes.pop_back(), t.version = 1; }, true},
        {"empty name", [](OrvekLiveTake& t) { t.name.clear(); }, false},
        {"400-byte name", [](OrvekLiveTake& t) { t.name = std::string(400, 'n'); }, true},
        {"401 bytes in 201 characters",
         [](OrvekLiveTake& t) { t.name = "x"; for (int i = 0; i < 200; ++i) t.name += "é"; }, false},
        {"rate 8000", [](OrvekLiveTake& t) { t.rate = 8000, t.frames = 8000; }, true},
        {"rate 384000", [](OrvekLiveTake& t) { t.rate = 384000; }, true},
        {"rate 7999.9", [](OrvekLiveTake& t) { t.rate = 7999.9; }, false},
        {"rate 384001", [](OrvekLiveTake& t) { t.rate = 384001; }, false},
        {"rate NaN", [nan](OrvekLiveTake& t) { t.rate = nan; }, false},
        {"frames 0", [](OrvekLiveTake& t) { t.frames = 0; }, false},
        {"thirty minutes", [](OrvekLiveTake& t) { t.rate = 8000, t.frames = 1800 * 8000; }, true},
        {"one frame more", [](OrvekLiveTake& t) { t.rate = 8000, t.frames = 1800 * 8000 + 1; }, false},
        {"no notes", [](OrvekLiveTake& t) { t.notes.clear(); }, false},
        {"32769 notes",
         [](OrvekLiveTake& t) { t.notes.insert(t.notes.begin(), 32767, takeEvent(0, Kind::drum, 1)); }, false},
        {"32768 notes",
         [](OrvekLiveTake& t) { t.notes.insert(t.notes.begin(), 32766, takeEvent(0, Kind::drum, 1)); }, true},
        {"no settings", [](OrvekLiveTake& t) { t.settings.clear(); }, false},
        {"first segment at frame 1", [](OrvekLiveTake& t) { t.settings[0].frame = 1; }, false},
        {"frozen token 0", [](OrvekLiveTake& t) { (*t.frozenSamples)[0].token = 0; }, false},
        {"two frozen samples with one token",
         [](OrvekLiveTake& t) { t.frozenSamples->push_back(frozenSample(7)); }, false},
        {"frozen setting with a negative end",
         [](OrvekLiveTake& t) { (*t.frozenSamples)[0].setting.end = -0.5; }, false},
        {"frozen setting with a NaN end",
         [nan](OrvekLiveTake& t) { (*t.frozenSamples)[0].setting.end = nan; }, false},
        {"frozen reference invalid",
         [](OrvekLiveTake& t) { (*t.frozenSamples)[0].setting.asset.channelCount = 3; }, false},
        {"one digest with two formats",
         [](OrvekLiveTake& t) {
             // Token 8 is new, so the rule against repeated tokens cannot be what rejects this
             // take. The frame count raised by one makes two references under one digest disagree.
             t.frozenSamples->push_back(frozenSample(8));
             t.frozenSamples->back().setting.asset.frameCount += 1;
         }, false},
        {"pad start naming no frozen sample", [](OrvekLiveTake& t) { t.notes[1].gate = 8; }, false},
        {"pad stop needs no frozen sample",
         [](OrvekLiveTake& t) { t.notes.push_back(takeEvent(200, Kind::padStop, 5, 0, 0, 1)); }, true},
        {"pad event in version 1",
         [](OrvekLiveTake& t) {
             // Without frozen samples version 1 would be fine, and a pad stop looks up no token.
             // The pad event itself is then the only thing left to reject.
             t.frozenSamples.reset(), t.version = 1;
             t.notes[1] = takeEvent(100, Kind::padStop, 2, 0, 0, 1);
         }, false},
        {"pad 8", [](OrvekLiveTake& t) { t.notes[1].note = 8; }, false},
        {"drum lane 16", [](OrvekLiveTake& t) { t.notes[0].note = 16; }, false},
        {"acid note 127", [](OrvekLiveTake& t) { t.notes.push_back(takeEvent(300, Kind::acidNote, 127)); }, true},
        {"acid note 128", [](OrvekLiveTake& t) { t.notes.push_back(takeEvent(300, Kind::acidNote, 128)); }, false},
        {"kind 5", [](OrvekLiveTake& t) { t.notes.push_back(takeEvent(300, static_cast<Kind>(5), 0)); }, false},
        {"slide 2", [](OrvekLiveTake& t) { t.notes[0].slide = 2; }, false},
        {"velocity above 1", [](OrvekLiveTake& t) { t.notes[0].velocity = 1.0001f; }, false},
        {"velocity negative", [](OrvekLiveTake& t) { t.notes[0].velocity = -0.0001f; }, false},
        {"velocity NaN", [nanf](OrvekLiveTake& t) { t.notes[0].velocity = nanf; }, false},
        {"acid gate of 20 seconds",
         [](OrvekLiveTake& t) { t.notes.push_back(takeEvent(300, Kind::acidNote, 40, 1, 960000)); }, true},
        {"acid gate one frame longer",
         [](OrvekLiveTake& t) { t.notes.push_back(takeEvent(300, Kind::acidNote, 40, 1, 960001)); }, false},
        {"pad token beyond the gate limit",
         [](OrvekLiveTake& t) { t.notes[1].gate = 4000000000u, (*t.frozenSamples)[0].token = 4000000000u; }, true},
        {"two notes at one frame", [](OrvekLiveTake& t) { t.notes[1].frame = 0; }, true},
        {"a note going backwards",
         [](OrvekLiveTake& t) { t.notes.push_back(takeEvent(99, Kind::drum, 3)); }, false},
        {"a note at the last frame", [](OrvekLiveTake& t) { t.notes.push_back(takeEvent(47999, Kind::drum, 3)); }, true},
        {"a note at frames", [](OrvekLiveTake& t) { t.notes.push_back(takeEvent(48000, Kind::drum, 3)); }, false},
        {"only releases and stops",
         [](OrvekLiveTake& t) {
             // Both events are well formed and in order, but neither starts a sound, and a take
             // needs at least one that does.
             t.notes = {takeEvent(0, Kind::acidRelease, 0, 0), takeEvent(5, Kind::padStop, 1, 0, 0, 1)};
         }, false},
        {"two segments at one frame", [](OrvekLiveTake& t) { t.settings.push_back(segment(0)); }, false},
        {"segment at frames", [](OrvekLiveTake& t) { t.settings.push_back(segment(48000)); }, false},
        {"kit 3", [](OrvekLiveTake& t) { t.settings[0].kit = 3; }, false},
        {"tempo 10 and 999", [](OrvekLiveTake& t) { t.settings[0].tempo = 10, t.settings.push_back(segment(9, 999)); }, true},
        {"tempo 9.99", [](OrvekLiveTake& t) { t.settings[0].tempo = 9.99; }, false},
        {"tempo 999.5", [](OrvekLiveTake& t) { t.settings[0].tempo = 999.5; }, false},
        {"tempo NaN", [nan](OrvekLiveTake& t) { t.settings[0].tempo = nan; }, false},
        {"67 voices", [](OrvekLiveTake& t) { t.settings[0].sound.voices.pop_back(); }, false},
        {"a NaN macro", [nanf](OrvekLiveTake& t) { t.settings[0].sound.macros[2] = nanf; }, false},
        {"masks above lane 16 and swing 90",
         [](OrvekLiveTake& t) {
             // 0xFFFE0000 sets bits 17 to 31. Mask bits without a lane and a large swing do not
             // make a take invalid, so validity must not be tightened to reject them.
             t.settings[0].sound.solo = 0xFFFE0000u, t.settings[0].sound.muted = 1u << 30;
             t.settings[0].sound.swing = 90;
         }, true},
    };
    for (const auto& c : cases) {
        // A fresh take for each row, because the changes are destructive and would otherwise add
        // up.
        OrvekLiveTake take = padTake();
        c.change(take);
        EXPECT_EQ(take.isValid(), c.valid) << c.what;
    }
}

TEST(OrvekLiveTakeValidity, FrozenSampleCountAndDistinctReferences) {
    // 1,024 frozen samples over 256 distinct references are valid; one more sample is not, nor
    // are 257 distinct references.
    auto take = [](std::size_t samples, std::size_t distinct) {
        // Builds a take whose samples share a chosen number of digests, so that the sample count
        // and the count of distinct references can be pushed over their limits separately.
        OrvekLiveTake t = padTake();
        t.frozenSamples->clear();
        for (std::size_t i = 0; i < samples; ++i) {
            // Tokens start at 1 because 0 is not a valid token, and each is unique as the rules
            // demand.
            OrvekFrozenSample frozen = frozenSample(static_cast<std::uint32_t>(i + 1));
            char digest[65];
            // Pads the number to 64 hex digits, the length of a digest; the 65th char holds the
            // terminator. With 1024 samples and 256 digests, samples 0, 256, 512 and 768 get the
            // same one.
            std::snprintf(digest, sizeof digest, "%064zx", i % distinct);
            // Kept small so that the limit on decoded audio is not reached: 256 references of 8000
            // mono frames are about 8 MB at four bytes a sample.
            frozen.setting.asset = reference(8000, 8000, 1);
            frozen.setting.asset.digest = digest;
            t.frozenSamples->push_back(frozen);
        }
        // The pad start still names the token of the sample cleared above. Pointing it at token 1,
        // which exists for any nonzero count, keeps that rule from failing first.
        t.notes[1].gate = 1;
        return t;
    };
    EXPECT_TRUE(take(1024, 256).isValid());
    EXPECT_FALSE(take(1025, 256).isValid());
    // 257 samples are well within the 1024 allowed, so only the limit on distinct references can
    // reject this one.
    EXPECT_FALSE(take(257, 257).isValid());
    // The returned list is not reduced to distinct references: all 1024 entries are there although
    // only 256 differ.
    EXPECT_EQ(take(1024, 256).frozenSampleRefs().size(), 1024u);
}

TEST(OrvekLiveTakeValidity, DecodedBudgetOverDistinctDigestsOnly) {
    // 48 MiB of decoded audio: six 30-second stereo references at 192000 Hz are 276 MiB; the same
    // one six times counts once.
    OrvekLiveTake take = padTake();
    take.frozenSamples->clear();
    for (std::uint32_t i = 0; i < 6; ++i) {
        OrvekFrozenSample frozen = frozenSample(i + 1);
        // One such reference is 192000 * 30 * 2 = 11,520,000 samples, or 46,080,000 bytes at four
        // bytes each, just under the budget of 50,331,648.
        frozen.setting.asset = reference(192000, 192000 * 30, 2, 'b');
        take.frozenSamples->push_back(frozen);
    }
    take.notes[1].gate = 1;
    EXPECT_TRUE(take.isValid());
    (*take.frozenSamples)[5].setting.asset.digest = std::string(64, 'c');
    // A second digest, though of the same format, is counted as further audio: 92,160,000 bytes in
    // all, over the budget.
    EXPECT_FALSE(take.isValid());
}

TEST(OrvekLiveTake, FrozenSampleRefsInOrderWithRepeats) {
    OrvekLiveTake take = padTake();
    EXPECT_EQ(simpleTake().frozenSampleRefs().size(), 0u);
    // Tokens are deliberately out of order: the references must follow the stored sequence 3, 1,
    // 2, not the token order, and the repeated c must stay.
    take.frozenSamples = std::vector{frozenSample(3, 'c'), frozenSample(1, 'a'), frozenSample(2, 'c')};
    const std::vector<OrvekSampleAssetRef> refs = take.frozenSampleRefs();
    ASSERT_EQ(refs.size(), 3u);
    EXPECT_EQ(refs[0].digest, std::string(64, 'c'));
    EXPECT_EQ(refs[1].digest, std::string(64, 'a'));
    EXPECT_EQ(refs[2], refs[0]);
}

} // namespace

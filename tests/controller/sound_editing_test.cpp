/*
 * Checks that sound edits made through the controller land in both the document's sound and the
 * engine's mix, and shows where the two may differ. A test takes a controller from make(), edits
 * it, then reads both copies, with engineSound turning the mix back into the document's type. Some
 * tests also write a mix straight into the engine, so that it holds values the document lacks;
 * whether those values survive or show up tells whether the controller sent or rendered anything.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "editing_fixture.h"

namespace {

using editing::EditingTest;
using editing::PublicationCount;

using SoundEditingTest = EditingTest;

// The engine's mix as a sound.
OrvekSound engineSound(OrvekEngine* e) { return OrvekSound::fromMix(orvek_workspace(e).mix); }

// voices is one flat array with four values to a lane, in the order tune, pan, decay, gain, so the
// index is lane * 4 + parameter. Lane 16 pan is 16 * 4 + 1 = 65 and lane 9 gain is 9 * 4 + 3 = 39.
TEST_F(SoundEditingTest, EditsReachTheDocumentAndTheEnginesMix) {
    const struct {
        const char* name;
        std::function<void(OrvekControls&)> edit;
        std::function<void(OrvekSound&)> expected;
    } cases[] = {
        {"tune", [](OrvekControls& c) { c.setVoiceParameter(3, 0, -7.5); }, [](OrvekSound& s) { s.voices[12] = -7.5f; }},
        {"pan", [](OrvekControls& c) { c.setVoiceParameter(16, 1, 0.25); }, [](OrvekSound& s) { s.voices[65] = 0.25f; }},
        {"decay", [](OrvekControls& c) { c.setVoiceParameter(0, 2, 1.5); }, [](OrvekSound& s) { s.voices[2] = 1.5f; }},
        {"gain", [](OrvekControls& c) { c.setVoiceParameter(9, 3, -12); }, [](OrvekSound& s) { s.voices[39] = -12; }},
        {"Glue", [](OrvekControls& c) { c.setMacro(2, 0.75); }, [](OrvekSound& s) { s.macros[2] = 0.75f; }},
        {"Drive", [](OrvekControls& c) { c.setEffect(1, 0.4); }, [](OrvekSound& s) { s.effects[1] = 0.4f; }},
        {"mute", [](OrvekControls& c) { c.toggleMute(5); }, [](OrvekSound& s) { s.muted = 1u << 5; }},
        {"solo", [](OrvekControls& c) { c.toggleSolo(16); }, [](OrvekSound& s) { s.solo = 1u << 16; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto controls = make();
        // A copy taken before the edit. Comparing whole sounds also catches an edit that spills
        // into another field. The mute and solo rows assign the full mask, so they rely on no lane
        // starting out muted or soloed.
        OrvekSound expected = controls->document->sound;
        c.expected(expected);
        const PublicationCount documents(controls->document);
        c.edit(*controls);
        EXPECT_EQ(documents.count, 1);
        EXPECT_EQ(controls->document->sound, expected);
        EXPECT_EQ(engineSound(e), expected);
        EXPECT_TRUE(controls->undo->empty()) << "sound edits are not undoable";
    }
}

TEST_F(SoundEditingTest, AnEditThatChangesNothingSendsNothing) {
    const auto controls = make();
    // Makes the identical call further down a repeat. The counter is created after this line, so
    // this publication is not counted.
    controls->setVoiceParameter(2, 1, 0.5);
    OrvekMix other = orvek_workspace(e).mix;
    other.voices[0] = 3; // the engine's own value: any send of the mix would replace it
    orvek_set_mix(e, &other);
    const PublicationCount documents(controls->document);
    controls->setMacro(1, 0.5); // Tone is 0.5 already
    controls->setVoiceParameter(2, 1, 0.5);
    controls->setEffect(0, 0);
    // From here on the indexes are out of range. Lane 17 would give index 68, one past lane 16's
    // gain at 67, and parameter 4 of lane 0 would land on index 4, which is the tune of lane 1.
    controls->toggleMute(32);
    controls->toggleSolo(-1);
    controls->setVoiceParameter(17, 0, 1);
    controls->setVoiceParameter(0, 4, 1);
    controls->setMacro(4, 1);
    controls->setEffect(3, 1);
    EXPECT_EQ(documents.count, 0);
    EXPECT_EQ(orvek_workspace(e).mix.voices[0], 3);
}

TEST_F(SoundEditingTest, TheDocumentKeepsValuesTheEngineClamps) {
    const auto controls = make();
    // Lane 4 gain is index 4 * 4 + 3 = 19. The document holds on to the 20 while the engine limits
    // its copy to 6, so the two sounds are not equal after this edit.
    controls->setVoiceParameter(4, 3, 20);
    controls->toggleMute(20); // a sample lane
    EXPECT_EQ(controls->document->sound.voices[19], 20);
    EXPECT_TRUE(controls->document->sound.isMuted(20));
    EXPECT_EQ(orvek_workspace(e).mix.voices[19], 6);
    controls->toggleMute(20);
    EXPECT_FALSE(controls->document->sound.isMuted(20));
}

// A value the document cannot store would make the project unsavable.
TEST_F(SoundEditingTest, ValuesThatAreNotFiniteFloatsAreIgnored) {
    const auto controls = make();
    const OrvekSound before = controls->document->sound;
    // 1e300 is finite as a double but too large for a float, so a finiteness check made before
    // narrowing would let it through.
    for (const double value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(), 1e300}) {
        controls->setVoiceParameter(1, 0, value);
        controls->setMacro(0, value);
        controls->setEffect(2, value);
    }
    EXPECT_EQ(controls->document->sound, before);
    EXPECT_TRUE(controls->document->isValid());
    EXPECT_EQ(engineSound(e), before);
}

// Lanes 0 to 15 take their names from the kit, lane 16 has one name in the three kits, and lanes
// 17 to 24 are the sample pads S1 to S8.
TEST_F(SoundEditingTest, LaneNames) {
    const auto controls = make();
    for (int kit = 0; kit < 3; ++kit) {
        controls->setKit(kit);
        for (int lane = 0; lane < 16; ++lane) {
            EXPECT_EQ(controls->laneName(lane), orvek_pad_name(kit, static_cast<std::uint32_t>(lane)))
                << "kit " << kit << " lane " << lane;
        }
        EXPECT_EQ(controls->laneName(16), "Acid");
    }
    EXPECT_EQ(controls->laneName(17), "S1 Empty");
    EXPECT_EQ(controls->laneName(20), "S4 Empty");
    // Fills the first and last pads and leaves the six between without a setting, which checks
    // both ends of the 17 + pad mapping.
    controls->document.modify([](OrvekDocument& d) {
        d.samplePads = std::vector<std::optional<OrvekSampleSetting>>(8);
        (*d.samplePads)[0] = OrvekSampleSetting{};
        (*d.samplePads)[0]->name = "Vinyl Hit";
        (*d.samplePads)[7] = OrvekSampleSetting{};
        (*d.samplePads)[7]->name = "Room";
    });
    const std::vector<std::string> pads = {"S1 Vinyl Hit", "S2 Empty", "S3 Empty", "S4 Empty",
                                           "S5 Empty",     "S6 Empty", "S7 Empty", "S8 Room"};
    for (int pad = 0; pad < 8; ++pad) {
        EXPECT_EQ(controls->laneName(17 + pad), pads[static_cast<std::size_t>(pad)]);
    }
}

// The waveform is rendered from the engine's mix, the cache keyed on the document's: a mix the
// test puts into the engine behind the controller's back shows whether a call rendered again.
TEST_F(SoundEditingTest, WaveformIsCachedUntilKitLaneTuneDecayOrPunchChange) {
    const auto controls = make();
    const auto kick = controls->waveform(0);
    ASSERT_EQ(kick.size(), 160u);
    float peak = 0;
    for (const auto& [low, high] : kick) {
        EXPECT_LE(low, high);
        // Tallest column of the waveform. A flat one would make the comparisons below pass without
        // proving anything.
        peak = std::max(peak, high - low);
    }
    EXPECT_GT(peak, 0.1f);

    // Renders the engine would give for a louder, shorter kick.
    const auto tamper = [&] {
        // Starts from the engine's current mix, so just the tune and decay of lane 0 are replaced.
        OrvekMix mix = orvek_workspace(e).mix;
        mix.voices[0] = 12;
        mix.voices[2] = 0.3f;
        orvek_set_mix(e, &mix);
    };
    // Asks the engine directly for lane 0, bypassing the controller's cache, to get what a fresh
    // render would return right now.
    const auto tampered = [&] {
        std::vector<float> mins(160), maxs(160);
        orvek_waveform(e, 0, mins.data(), maxs.data(), 160);
        std::vector<std::pair<float, float>> pairs;
        for (int i = 0; i < 160; ++i) {
            pairs.emplace_back(mins[static_cast<std::size_t>(i)], maxs[static_cast<std::size_t>(i)]);
        }
        return pairs;
    };

    controls->setVoiceParameter(0, 1, -0.5); // pan
    controls->setVoiceParameter(0, 3, -6);   // gain
    tamper();
    // The tampered mix has to draw a different wave, or a repeated render could not be told from
    // the cached one below.
    ASSERT_NE(tampered(), kick);
    EXPECT_EQ(controls->waveform(0), kick) << "pan and gain do not render again";

    const struct {
        const char* name;
        std::function<void(OrvekControls&)> change;
    } changes[] = {
        {"tune", [](OrvekControls& c) { c.setVoiceParameter(0, 0, 2); }},
        {"decay", [](OrvekControls& c) { c.setVoiceParameter(0, 2, 0.5); }},
        {"Punch", [](OrvekControls& c) { c.setMacro(0, 0.9); }},
        {"kit", [](OrvekControls& c) { c.setKit(2); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        const auto cached = controls->waveform(0);
        c.change(*controls);
        // Has to follow the change, because an edit that sends the document's mix would overwrite
        // the tampered values.
        tamper();
        const auto rendered = controls->waveform(0);
        EXPECT_EQ(rendered, tampered()) << "rendered again";
        EXPECT_EQ(controls->waveform(0), rendered);
        ASSERT_TRUE(controls->cachedWave.has_value());
        EXPECT_EQ(controls->cachedWave->first.lane, 0);
    }
    // The cache holds a single entry, so rendering lane 16 takes the place of lane 0.
    controls->waveform(16);
    EXPECT_EQ(controls->cachedWave->first.lane, 16) << "another lane renders";
    EXPECT_EQ(controls->waveform(20), (std::vector<std::pair<float, float>>(160, {0.0f, 0.0f})));
}

} // namespace

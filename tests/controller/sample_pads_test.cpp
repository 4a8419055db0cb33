/*
 * Drives the sample pads of OrvekControls against an engine made with orvek_create and checks
 * importing, editing, triggering, gating and stopping. A typical test builds a controller with
 * make(), fills pads through importSample or installPads, and calls loop.settle() to let started
 * tasks finish. It then compares the document, sampleAssets and samplesRequested, or renders audio
 * and reads the engine's mask of playing pads. Controllers made within one test share the
 * fixture's engine handle and temporary folder, so what one does to the engine is visible through
 * another. Sound appears in the mask only after a render, which is why checks on it follow one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <tuple>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../platform/audio/audio_fixtures.h"
#include "controller/controls.h"
#include "controller/sample_bank_error.h"
#include "platform/foundation/temp_folder.h"
#include "platform/runtime/runtime.h"

namespace {

namespace fx = audio_fixtures;
using platform::runtime::Completer;
using platform::runtime::Subscription;
using platform::runtime::Task;
using platform::runtime::TestRunLoop;
using Source = OrvekSamplePadState::Source;
using Mode = OrvekSamplePadState::Mode;
using Edit = OrvekSamplePadEdit;

constexpr double rate = 48000;

// Completes without ever suspending, so a trigger that awaits the audio start can go on as soon as
// the loop runs. make() uses it whenever a test does not care about start timing.
Task<void> immediateStart() {
    co_return;
}

// Audio starts that wait until the test completes them.
struct PendingStarts {
    std::vector<Completer<void>> starts;
    // The closure keeps a plain pointer to this object, so the object must outlive the controller
    // that holds the closure. Tests declare it before the controller, which makes it the later of
    // the two to be destroyed. Each call adds one completer, so the size of starts is also the
    // number of audio starts requested.
    OrvekControls::AudioStart action() {
        return [this] {
            starts.emplace_back();
            return starts.back().task();
        };
    }
};

// A native sample made straight from audio, with a reference of its own.
std::shared_ptr<OrvekNativeSample> nativeSample(OrvekSampleAssetRef reference, float value = 0.25f) {
    // The left channel takes its length from the reference, so frame count and audio agree. The
    // right channel stays empty for mono and is filled below for stereo, as the channel count in
    // the reference demands.
    OrvekSamplePCM pcm{reference, std::vector<float>(reference.frameCount, value), std::nullopt};
    if (reference.channelCount == 2) {
        pcm.right = pcm.left;
    }
    return std::make_shared<OrvekNativeSample>(pcm);
}

// Repeats one character 64 times to get a digest-shaped identity without hashing any audio.
// Different digits give different assets, and the same arguments give the same one. Nothing is
// written to the store for it. The default of 4800 frames at 48000 Hz lasts 0.1 s.
OrvekSampleAssetRef fakeReference(char digit, std::uint32_t frames = 4800, double sampleRate = rate,
                                  std::uint32_t channels = 1) {
    return {std::string(64, digit), sampleRate, frames, channels};
}

// Leaves trim, tune, gain, pan, reverse and gate at their defaults, so a test changes only the
// field it is about.
OrvekSampleSetting setting(const OrvekSampleAssetRef& reference, std::string name) {
    OrvekSampleSetting s;
    s.asset = reference;
    s.name = std::move(name);
    return s;
}

class SamplePadsTest : public testing::Test {
protected:
    // Runs after the default member initialisers below, so the engine pointer is already set here.
    SamplePadsTest() { orvek_prepare(e, rate); }

    // An empty action means the audio start succeeds at once; pass PendingStarts::action() to hold
    // it back. The engine handle and the assets folder come from the fixture, so a second call
    // gives a new controller over the same engine and the same stored files.
    std::shared_ptr<OrvekControls> make(bool hosted = false, OrvekControls::AudioStart action = {}) {
        if (!action) {
            action = [] { return immediateStart(); };
        }
        return std::make_shared<OrvekControls>(handle, hosted, OrvekSampleAssetStore{folder.path() / "assets"},
                                               std::move(action));
    }

    // Audio generated at a rate other than 48000 must pass that rate here as well, as the 8000 Hz
    // tests do, or the file's duration would not match its content. The bytes are WAV whatever
    // extension the name has.
    std::filesystem::path wav(const std::string& name, const fx::Channels& audio, std::uint32_t fileRate = 48000) {
        const auto path = folder.path() / name;
        fx::writeFile(path, fx::wavBytes(audio, fileRate, {fx::WavSamples::float32, {}}));
        return path;
    }

    // Pads held by the controller without files: settings over native samples made in memory.
    void installPads(OrvekControls& controls, const std::vector<std::optional<OrvekSampleSetting>>& pads) {
        OrvekControls::SampleAssets assets;
        for (const auto& pad : pads) {
            if (pad) {
                // Pads with equal references share one native sample, because try_emplace keeps
                // the first entry for a key.
                assets.try_emplace(pad->asset, nativeSample(pad->asset));
            }
        }
        // The bank is synced before sampleAssets and the document are published, so both describe
        // pads that have already been requested. The document is copied, changed and assigned back
        // whole, which replaces it in one step.
        controls.syncSampleBank(pads, assets);
        controls.sampleAssets = assets;
        OrvekDocument document = controls.document.get();
        document.samplePads = pads;
        controls.document = document;
    }

    // References run from 'a' to 'h', so the eight pads have eight distinct assets and names "Pad
    // 1" to "Pad 8". All of them are mono, 4800 frames long and ungated.
    std::vector<std::optional<OrvekSampleSetting>> eightPads() {
        std::vector<std::optional<OrvekSampleSetting>> pads;
        for (char d = 0; d < 8; ++d) {
            pads.push_back(setting(fakeReference(static_cast<char>('a' + d)), "Pad " + std::to_string(d + 1)));
        }
        return pads;
    }

    // Flattens the requests to numbers for comparison. A 0 can stand for a pad without a request
    // because real tokens skip that value.
    std::vector<std::uint32_t> tokens(const OrvekControls& controls) {
        std::vector<std::uint32_t> result;
        for (const auto& requested : controls.samplesRequested) {
            result.push_back(requested ? requested->token : 0);
        }
        return result;
    }

    // Moves the engine forward by the given number of frames and returns the left channel. Many
    // tests ignore the result and call it only so that queued pad commands take effect or time
    // passes: at 48000 Hz, 4800 frames are 0.1 s.
    std::vector<float> render(std::uint32_t frames) {
        std::vector<float> left(frames), right(frames);
        orvek_render(e, left.data(), right.data(), frames, nullptr, 0, 0, 120, 0);
        return left;
    }

    TestRunLoop loop;
    TempFolder folder;
    std::shared_ptr<OrvekEngineHandle> handle = std::make_shared<OrvekEngineHandle>(orvek_create());
    // Must stay below handle: members are initialised in declaration order, and this one reads
    // handle->pointer.
    OrvekEngine* const e = handle->pointer;
};

// --- Import ---

TEST_F(SamplePadsTest, ImportPutsTheFileOnThePad) {
    const auto controls = make();
    const auto path = wav("Kick 01.wav", fx::sine(4800, 2, rate));
    controls->importSample(2, path, std::nullopt);
    // Set during the call itself, before the loop has run anything. That is how the second import
    // below can be turned away at once.
    EXPECT_EQ(controls->importingSample.get(), 2);
    EXPECT_EQ(controls->samplePadState(2).source, Source::importing());
    controls->importSample(3, path, std::nullopt); // one import at a time
    loop.settle();

    EXPECT_FALSE(controls->importingSample->has_value());
    ASSERT_TRUE(controls->document->samplePads.has_value());
    const auto& pads = *controls->document->samplePads;
    ASSERT_EQ(pads.size(), 8u);
    ASSERT_TRUE(pads[2].has_value());
    EXPECT_FALSE(pads[3].has_value());
    EXPECT_EQ(pads[2]->name, "Kick 01");
    EXPECT_EQ(pads[2]->asset.frameCount, 4800u);
    EXPECT_EQ(pads[2]->asset.channelCount, 2u);
    // A fresh import plays the whole sample: trim runs as a fraction from 0 to 1, with no
    // transposition, 0 dB gain, centred pan, forward and ungated.
    EXPECT_EQ(std::make_tuple(pads[2]->start, pads[2]->end, pads[2]->tune, pads[2]->gain, pads[2]->pan,
                              pads[2]->reverse, pads[2]->gated),
              std::make_tuple(0.0, 1.0, std::int64_t{0}, 0.0, 0.0, false, false));
    EXPECT_EQ(controls->sampleAssets->size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(controls->sampleStore.path(pads[2]->asset)));
    // The first token handed out is 1. The refused import for pad 3 has taken none.
    EXPECT_EQ(tokens(*controls), (std::vector<std::uint32_t>{0, 0, 1, 0, 0, 0, 0, 0}));

    const auto state = controls->samplePadState(2);
    EXPECT_EQ(state.source, Source::ready("Kick 01"));
    EXPECT_EQ(state.assetIdentity, pads[2]->asset.digest);
    EXPECT_EQ(state.frameCount, 4800);
    // 4800 frames divided by 48000 frames per second.
    EXPECT_DOUBLE_EQ(state.duration, 0.1);
    EXPECT_EQ(state.peaks.size(), 144u);
    EXPECT_EQ(controls->samplePadStates().size(), 8u);
    EXPECT_EQ(controls->samplePadStates()[0], OrvekSamplePadState{});
}

// The name is the file's stem, so only the last extension goes and "loop.break.AIFF" keeps its
// inner dot. The limit of 60 counts characters, not bytes: 70 accented letters of three bytes
// shrink from 210 bytes to 180. An invalid byte turns into the replacement character, and a path
// without a stem falls back to "Sample".
TEST_F(SamplePadsTest, PadNames) {
    const std::string seventy(70, 'k');
    std::string accents;
    for (int i = 0; i < 70; ++i) {
        accents += "e\xCC\x81"; // e with a combining acute: one character, three bytes
    }
    std::string accented60;
    for (int i = 0; i < 60; ++i) {
        accented60 += "e\xCC\x81";
    }
    const struct {
        std::filesystem::path url;
        std::string name;
    } cases[] = {
        {"/music/Kick 01.wav", "Kick 01"},
        {"/music/loop.break.AIFF", "loop.break"},
        {"/music/" + seventy + ".wav", std::string(60, 'k')},
        {"/music/" + accents + ".wav", accented60},
        {"/music/bad\xFF.wav", "bad\xEF\xBF\xBD"},
        {"/", "Sample"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OrvekControls::samplePadName(c.url), c.name) << c.url;
    }
    // A name never outgrows a valid setting: 60 characters of 21 bytes each are cut at 400 bytes.
    std::string heavy;
    for (int i = 0; i < 60; ++i) {
        heavy += "a";
        for (int mark = 0; mark < 10; ++mark) {
            heavy += "\xCC\x81";
        }
    }
    // Each character is one "a" plus ten two-byte marks, 21 bytes in all. Nineteen of them make
    // 399 bytes and a twentieth would make 420, so the cut falls between whole characters and
    // never separates a letter from its marks.
    EXPECT_EQ(OrvekControls::samplePadName("/m/" + heavy + ".wav").size(), 19u * 21);
}

TEST_F(SamplePadsTest, ReimportingTheSameAudioKeepsTheSetting) {
    const auto controls = make();
    const auto audio = fx::sine(4800, 1, rate);
    controls->importSample(0, wav("first.wav", audio), std::nullopt);
    loop.settle();
    // Moves the setting off its defaults, so that a reimport which rebuilt it would show.
    controls->editSamplePad(0, Edit::setTrimStart(0.25));
    const auto before = *(*controls->document->samplePads)[0];
    const auto tokenBefore = tokens(*controls);

    // Only the file name differs. The asset is identified by its audio, so the pad keeps its old
    // name and trim, and no new token is spent.
    controls->importSample(0, wav("renamed copy.wav", audio), std::nullopt);
    loop.settle();
    EXPECT_EQ(*(*controls->document->samplePads)[0], before);
    EXPECT_EQ(before.name, "first");
    EXPECT_EQ(before.start, 0.25);
    EXPECT_EQ(tokens(*controls), tokenBefore);

    // Other audio on the same pad replaces the setting and drops the old native sample.
    controls->importSample(0, wav("other.wav", fx::sine(2400, 1, rate)), std::nullopt);
    loop.settle();
    EXPECT_EQ((*controls->document->samplePads)[0]->name, "other");
    EXPECT_EQ((*controls->document->samplePads)[0]->start, 0);
    EXPECT_EQ(controls->sampleAssets->size(), 1u);
    EXPECT_TRUE(controls->sampleAssets->contains((*controls->document->samplePads)[0]->asset));
}

TEST_F(SamplePadsTest, ATooLongFileAsksForASlice) {
    const auto controls = make();
    // 40 s at 8000 Hz is 320000 frames, while the limit of 30 s is 240000. The import then ends
    // without an error and leaves the pads alone; its outcome is the request in sampleSlice.
    const auto path = wav("forty.wav", fx::sine(8000 * 40, 1, 8000), 8000);
    controls->importSample(5, path, std::nullopt);
    loop.settle();
    EXPECT_FALSE(controls->audioError->has_value());
    EXPECT_FALSE(controls->importingSample->has_value());
    EXPECT_FALSE(controls->document->samplePads.has_value());
    ASSERT_TRUE(controls->sampleSlice->has_value());
    const OrvekControls::SliceRequest request = **controls->sampleSlice;
    EXPECT_EQ(request.pad, 5);
    EXPECT_EQ(request.url, path);
    EXPECT_EQ(request.source.frames, 320000);
    EXPECT_EQ(request.source.limit, 240000);
    EXPECT_EQ(request.source.overview.size(), 160u);

    // A request that is no longer current does nothing.
    OrvekControls::SliceRequest other = request;
    // Everything but the id still matches the pending request, so this shows that the id alone
    // decides whether a request is current.
    other.id = platform::UUID::random();
    controls->importSlice(other, {0, 1000});
    EXPECT_FALSE(controls->importingSample->has_value());

    // The slice is a start and an end frame: from 8000 to 248000 gives 240000 frames, exactly the
    // limit, which is still accepted. The pending request is used up during the call, before the
    // loop runs.
    controls->importSlice(request, {8000, 8000 + 240000});
    EXPECT_FALSE(controls->sampleSlice->has_value());
    loop.settle();
    ASSERT_TRUE(controls->document->samplePads.has_value());
    EXPECT_EQ((*controls->document->samplePads)[5]->asset.frameCount, 240000u);

    // After the picker was dismissed, the old request imports nothing.
    controls->importSample(6, path, std::nullopt);
    loop.settle();
    ASSERT_TRUE(controls->sampleSlice->has_value());
    const auto dismissed = **controls->sampleSlice;
    controls->sampleSlice = std::nullopt;
    controls->importSlice(dismissed, {0, 240000});
    loop.settle();
    EXPECT_FALSE((*controls->document->samplePads)[6].has_value());
}

TEST_F(SamplePadsTest, FailedImportsReportAndChangeNothing) {
    const auto controls = make();
    // One good pad is in place first, so "nothing changed" below means that existing content
    // survived and not merely that empty stayed empty.
    controls->importSample(0, wav("keep.wav", fx::sine(480, 1, rate)), std::nullopt);
    loop.settle();
    const OrvekDocument document = controls->document.get();
    const auto assets = controls->sampleAssets.get();
    const auto requested = controls->samplesRequested;

    // The first case holds ordinary WAV bytes, so only its extension can rule it out. The slice to
    // 481 runs one frame past a 480-frame file. The last slice lies within its file, but its
    // 248000 frames at 8000 Hz are 31 s, over the limit of 30 s, so giving a slice explicitly does
    // not lift the limit.
    const struct {
        std::filesystem::path url;
        std::optional<OrvekAudioSlice> slice;
        OrvekSampleAssetError::Case expected;
    } cases[] = {
        {wav("notes.txt", fx::sine(480, 1, rate)), std::nullopt, OrvekSampleAssetError::Case::unsupportedAudio},
        {wav("three.wav", fx::sine(480, 3, rate)), std::nullopt, OrvekSampleAssetError::Case::unsupportedAudio},
        {wav("empty.wav", fx::Channels{{}}), std::nullopt, OrvekSampleAssetError::Case::emptyAudio},
        {wav("short.wav", fx::sine(480, 1, rate)), OrvekAudioSlice{0, 481}, OrvekSampleAssetError::Case::invalidSlice},
        {wav("long.wav", fx::sine(8000 * 31, 1, 8000), 8000), OrvekAudioSlice{0, 8000 * 31},
         OrvekSampleAssetError::Case::invalidSlice},
    };
    for (const auto& c : cases) {
        // Cleared each round because the first two cases expect the same message; one left over
        // from the first would satisfy the second.
        controls->audioError = std::nullopt;
        controls->importSample(0, c.url, c.slice);
        loop.settle();
        EXPECT_EQ(controls->audioError.get(), std::string(OrvekSampleAssetError::description(c.expected))) << c.url;
        EXPECT_FALSE(controls->importingSample->has_value());
        EXPECT_EQ(controls->document.get(), document);
        EXPECT_EQ(controls->sampleAssets.get(), assets);
        EXPECT_EQ(controls->samplesRequested, requested);
    }

}

TEST_F(SamplePadsTest, ImportIsRefusedWhenHostedAndForOtherPads) {
    const auto hosted = make(true);
    hosted->importSample(0, wav("a.wav", fx::sine(480, 1, rate)), std::nullopt);
    // Checked before the loop runs: a refused import does not even begin.
    EXPECT_FALSE(hosted->importingSample->has_value());
    loop.settle();
    EXPECT_FALSE(hosted->document->samplePads.has_value());

    const auto standalone = make();
    // The nearest values on either side of the valid pads 0 to 7.
    for (const std::int64_t pad : {-1, 8}) {
        standalone->importSample(pad, wav("b.wav", fx::sine(480, 1, rate)), std::nullopt);
        EXPECT_FALSE(standalone->importingSample->has_value());
    }
}

TEST_F(SamplePadsTest, AnImportOvertakenByANewLoadIsDropped) {
    const auto controls = make();
    controls->importSample(0, wav("a.wav", fx::sine(480, 1, rate)), std::nullopt);
    // Changes the load identity after the import has begun but before the loop lets it finish. The
    // late result must then be discarded whole, with no pad, no asset and no import marker put
    // back.
    controls->sampleLoad = platform::UUID::random().bytes; // as a project open does
    controls->importingSample = std::nullopt;
    loop.settle();
    EXPECT_FALSE(controls->document->samplePads.has_value());
    EXPECT_TRUE(controls->sampleAssets->empty());
    EXPECT_FALSE(controls->importingSample->has_value());
}

// --- Edits and the bank ---

TEST_F(SamplePadsTest, EditsApplyToTheirFieldWithoutClamping) {
    const auto controls = make();
    installPads(*controls, eightPads());
    // The cases build on each other: all edits go to pad 4 and none is undone. The state check
    // after the loop can therefore expect all seven changes together, which also shows that no
    // edit reset another field.
    const struct {
        Edit edit;
        std::function<bool(const OrvekSampleSetting&)> applied;
    } cases[] = {
        {Edit::setTrimStart(0.125), [](const auto& s) { return s.start == 0.125; }},
        {Edit::setTrimEnd(0.75), [](const auto& s) { return s.end == 0.75; }},
        {Edit::setReverse(true), [](const auto& s) { return s.reverse; }},
        {Edit::setTune(-24), [](const auto& s) { return s.tune == -24; }},
        {Edit::setGainDB(-60), [](const auto& s) { return s.gain == -60; }},
        {Edit::setPan(0.5), [](const auto& s) { return s.pan == 0.5; }},
        {Edit::setMode(Mode::gated), [](const auto& s) { return s.gated; }},
    };
    for (const auto& c : cases) {
        controls->editSamplePad(4, c.edit);
        EXPECT_TRUE(c.applied(*(*controls->document->samplePads)[4])) << c.edit.tag();
    }
    const auto state = controls->samplePadState(4);
    EXPECT_EQ(std::make_tuple(state.trimStart, state.trimEnd, state.isReversed, state.semitones, state.gainDB, state.pan,
                              state.mode),
              std::make_tuple(0.125, 0.75, true, std::int64_t{-24}, -60.0, 0.5, Mode::gated));

    // Invalid results are dropped silently.
    const OrvekDocument document = controls->document.get();
    // Each of these breaks a rule given the values set above: tune and gain exceed their upper
    // limits, pan is not a number, a start of 0.75 would meet the end already at 0.75, and the
    // last end lies just past 1. The whole edit is dropped instead of being pulled back into
    // range.
    for (const Edit& invalid : {Edit::setTune(25), Edit::setGainDB(12.5), Edit::setPan(NAN), Edit::setTrimStart(0.75),
                                Edit::setTrimEnd(1.0000001)}) {
        controls->editSamplePad(4, invalid);
    }
    EXPECT_EQ(controls->document.get(), document);
    EXPECT_FALSE(controls->audioError->has_value());
}

TEST_F(SamplePadsTest, TokensFollowTheSettings) {
    const auto controls = make();
    installPads(*controls, eightPads());
    // A first sync numbers the filled pads in order, and sampleToken remembers the last number
    // given, here 8.
    EXPECT_EQ(tokens(*controls), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    int published = 0;
    // Counts changes only: the count is still 0 after the edit below that alters nothing, so
    // subscribing does not report the present value.
    const Subscription counted = controls->document.observe([&](const auto&) { ++published; });

    controls->editSamplePad(3, Edit::setGainDB(0)); // the gain it has
    EXPECT_EQ(published, 0);
    EXPECT_EQ(controls->sampleToken, 8u);

    controls->editSamplePad(3, Edit::setGainDB(-6));
    EXPECT_EQ(published, 1);
    // Only the edited pad gets the next token, 9. The others keep theirs because their settings
    // are the same.
    EXPECT_EQ(tokens(*controls), (std::vector<std::uint32_t>{1, 2, 3, 9, 5, 6, 7, 8}));

    // Tokens wrap past 4294967295 to 1, never 0.
    controls->sampleToken = 0xFFFFFFFFu;
    controls->editSamplePad(0, Edit::setPan(1));
    EXPECT_EQ(tokens(*controls)[0], 1u);

    // Pads without a setting, or beyond the list, are left alone.
    controls->clearSamplePad(7);
    const OrvekDocument document = controls->document.get();
    controls->editSamplePad(7, Edit::setGainDB(-3));
    controls->editSamplePad(9, Edit::setGainDB(-3));
    controls->editSamplePad(-1, Edit::setGainDB(-3));
    EXPECT_EQ(controls->document.get(), document);
}

TEST_F(SamplePadsTest, MissingAudioShowsTheNameAndPlaysNothing) {
    const auto controls = make();
    OrvekDocument document = controls->document.get();
    document.samplePads = std::vector<std::optional<OrvekSampleSetting>>(8);
    (*document.samplePads)[1] = setting(fakeReference('c'), "Gone");
    // The temporary store holds no file for this digest, so the pad loads as missing. It keeps its
    // name and identity, which lets the state still say which sample is gone.
    controls->loadDocument(document);
    const auto state = controls->samplePadState(1);
    EXPECT_EQ(state.source, Source::missing("Gone"));
    EXPECT_EQ(state.source.statusText(), "Missing sample: Gone");
    EXPECT_TRUE(state.peaks.empty());
    EXPECT_EQ(state.assetIdentity, std::string(64, 'c'));

    // A pad whose asset is not among the native samples gets no request and uses up no token, so
    // the counter is still 0.
    controls->syncSampleBank(*controls->document->samplePads, controls->sampleAssets.get());
    EXPECT_FALSE(controls->samplesRequested[1].has_value());
    EXPECT_EQ(controls->sampleToken, 0u);
}

TEST_F(SamplePadsTest, ACaptureKeepsEveryTokenUpTo1024) {
    const auto controls = make();
    installPads(*controls, eightPads());
    controls->capturingTake = true;
    controls->editSamplePad(2, Edit::setTune(3));
    ASSERT_EQ(controls->capturedPatches.size(), 1u);
    // installPads used tokens 1 to 8, so this edit's setting is recorded under 9. While a take is
    // captured, each edit adds an entry and the earlier ones stay.
    EXPECT_EQ(controls->capturedPatches.at(9).setting.tune, 3);

    // Starts at 100 to stay clear of token 9, so every pass adds a new entry until the map holds
    // exactly 1024.
    for (std::uint32_t token = 100; controls->capturedPatches.size() < 1024; ++token) {
        controls->capturedPatches[token] = OrvekFrozenSample{token, *(*controls->document->samplePads)[0]};
    }
    const OrvekDocument document = controls->document.get();
    // With the map full, the edit is refused before anything changes: the document, the map and
    // the pad's token 9 all stay, and only audioError tells of it.
    controls->editSamplePad(2, Edit::setTune(4));
    EXPECT_EQ(controls->audioError.get(), "Save the current take before making more sample edits.");
    EXPECT_EQ(controls->document.get(), document);
    EXPECT_EQ(controls->capturedPatches.size(), 1024u);
    EXPECT_EQ(tokens(*controls)[2], 9u);
}

TEST_F(SamplePadsTest, ARefusedBankKeepsTheOldSetting) {
    const auto controls = make();
    // 30 seconds of stereo at 384 kHz and a smaller second pad: two such banks exceed the
    // engine's audio budget while the first still plays.
    const auto big = fakeReference('a', 30 * 384000, 384000, 2);
    // A tenth of the big pad's length: 3 s, or 1152000 frames per channel against 11520000.
    const auto small = fakeReference('b', 30 * 38400, 384000, 2);
    const std::vector<std::optional<OrvekSampleSetting>> pads{setting(big, "Big"), setting(small, "Small")};
    OrvekControls::SampleAssets assets{{big, nativeSample(big)}, {small, nativeSample(small)}};
    controls->syncSampleBank(pads, assets);
    controls->sampleAssets = assets;
    OrvekDocument document = controls->document.get();
    document.samplePads = pads;
    // The bank was synced with two pads, but the document's list is padded with empty entries to
    // the usual eight.
    document.samplePads->resize(8);
    controls->document = document;
    render(256); // the bank becomes current

    const auto requested = controls->samplesRequested;
    controls->editSamplePad(1, Edit::setGainDB(-3));
    EXPECT_EQ(controls->audioError.get(), "Let the current samples finish playing, then try again.");
    EXPECT_EQ(controls->document.get(), document);
    EXPECT_EQ(controls->samplesRequested, requested);
    // The two pads took tokens 1 and 2, and the refused edit drew 3 before it failed. The document
    // and requests go back to what they were, while the counter stays advanced.
    EXPECT_EQ(controls->sampleToken, 3u) << "the refused bank's token is not reused";
}

TEST_F(SamplePadsTest, ClearingEmptiesThePadAndFinallyThePadList) {
    const auto controls = make();
    auto pads = std::vector<std::optional<OrvekSampleSetting>>(8);
    pads[0] = setting(fakeReference('a'), "A");
    pads[1] = setting(fakeReference('b'), "B");
    installPads(*controls, pads);

    controls->clearSamplePad(0);
    EXPECT_FALSE((*controls->document->samplePads)[0].has_value());
    EXPECT_EQ(controls->sampleAssets->size(), 1u);
    EXPECT_FALSE(controls->samplesRequested[0].has_value());

    // The import is marked on pad 4 while pad 1 is cleared, so clearing is held off for a pad that
    // is not the one being imported.
    controls->importingSample = 4;
    controls->clearSamplePad(1);
    EXPECT_TRUE((*controls->document->samplePads)[1].has_value()) << "not while an import runs";
    controls->importingSample = std::nullopt;

    controls->clearSamplePad(1);
    // Removing the last sample drops the list altogether instead of leaving eight empty entries,
    // so the document looks as it did before any import.
    EXPECT_FALSE(controls->document->samplePads.has_value());
    EXPECT_TRUE(controls->sampleAssets->empty());
    controls->clearSamplePad(1); // nothing left
}

// --- Trigger, gate and stop ---

TEST_F(SamplePadsTest, TriggerWaitsForTheAudioAndWritesAStepWhileOverdubbing) {
    PendingStarts pending;
    const auto controls = make(false, pending.action());
    installPads(*controls, eightPads());
    controls->recording = true;
    controls->playhead = 5;
    controls->triggerSamplePad(2);
    // The step is written during the trigger call, at the playhead's column 5 and in the row for
    // pad 2, with one undo entry. It does not wait for the audio start as the sound does.
    EXPECT_EQ(controls->currentGrid().level(19, 5), 1u);
    EXPECT_EQ(controls->undo->size(), 1u);
    loop.settle();
    render(256);
    EXPECT_EQ(orvek_sample_playing_pads(e), 0u) << "nothing sounds before the audio runs";

    pending.starts.back().succeed();
    loop.settle();
    render(256);
    // Bit n of the mask stands for pad n, so pad 2 alone gives 0b100.
    EXPECT_EQ(orvek_sample_playing_pads(e), 0b100u);

    controls->stopSamplePad(2);
    render(4800);
    EXPECT_EQ(orvek_sample_playing_pads(e), 0u);

    // A stop or a take playing back cancels a pending trigger.
    controls->triggerSamplePad(3);
    controls->stopSamplePad(3);
    // Pad 4 is triggered while no take plays, so it is the later change of playingTake that must
    // cancel it. Pad 5 is triggered with the flag already set.
    controls->triggerSamplePad(4);
    controls->playingTake = true;
    controls->triggerSamplePad(5);
    for (auto& start : pending.starts) {
        start.succeed(); // the first one already has
    }
    loop.settle();
    render(256);
    EXPECT_EQ(orvek_sample_playing_pads(e), 0u);
}

TEST_F(SamplePadsTest, AGateReleasedBeforeTheAudioRunsStillEnds) {
    PendingStarts pending;
    const auto controls = make(false, pending.action());
    auto pads = eightPads();
    for (auto& pad : pads) {
        pad->gated = true;
        // One second of audio, so that pad 1 going quiet after about half a second must come from
        // its release and not from the sample's end. This has to happen before installPads, which
        // builds the native samples from these references.
        pad->asset.frameCount = 48000;
    }
    installPads(*controls, pads);

    // Held until the audio runs: request 1, sounding until released.
    controls->gateSamplePad(0, true);
    // Released before the audio runs: request 3, which releases itself.
    controls->gateSamplePad(1, true);
    controls->gateSamplePad(1, false);
    EXPECT_EQ(controls->samplePadHeld, (std::set<std::int64_t>{0}));
    loop.settle();
    // One start for each of the two presses; the release asked for none.
    ASSERT_EQ(pending.starts.size(), 2u);
    for (auto& start : pending.starts) {
        start.succeed();
    }
    loop.settle();
    render(256);
    // Pad 1 sounds although it was released before the start completed: the press is kept as a
    // short note instead of being lost. After 24000 more frames only pad 0, still held, remains.
    EXPECT_EQ(orvek_sample_playing_pads(e), 0b11u);
    render(24000);
    EXPECT_EQ(orvek_sample_playing_pads(e), 0b01u);

    controls->gateSamplePad(0, false);
    render(24000);
    EXPECT_EQ(orvek_sample_playing_pads(e), 0u);
    EXPECT_TRUE(controls->samplePadHeld.empty());
}

TEST_F(SamplePadsTest, AStopBeforeTheAudioRunsLetsTheFirstPressSound) {
    const auto controls = make();
    installPads(*controls, eightPads());
    controls->loadDocument(controls->document.get()); // a project open stops first
    // No audio has run yet, so this stop must leave nothing waiting in the engine that would cut
    // off the trigger that follows.
    controls->stop();
    controls->triggerSamplePad(2);
    loop.settle();
    render(256);
    EXPECT_EQ(orvek_sample_playing_pads(e), 0b100u);

    // Once the audio has run, and always when hosted, a stop silences what sounds.
    for (const bool hosted : {false, true}) {
        SCOPED_TRACE(hosted ? "hosted" : "standalone");
        // The hosted controller is new and has installed no pads. It works on the bank the first
        // controller put into the shared engine.
        const auto stopping = hosted ? make(true) : controls;
        // Goes straight to the engine, so the sound does not depend on either controller's audio
        // start.
        orvek_sample_pad(e, 5, ORVEK_PAD_TRIGGER);
        render(256);
        ASSERT_NE(orvek_sample_playing_pads(e), 0u);
        stopping->stop();
        render(4800);
        EXPECT_EQ(orvek_sample_playing_pads(e), 0u);
    }
}

// --- End to end ---

TEST_F(SamplePadsTest, AnImportedPadSoundsInTheEngine) {
    const auto controls = make();
    // 24000 frames last 0.5 s, longer than the 0.2 s rendered after the trigger, so the tone
    // covers the whole measurement.
    controls->importSample(0, wav("tone.wav", fx::sine(24000, 1, rate, 1000, 0.5f)), std::nullopt);
    loop.settle();
    ASSERT_EQ(controls->samplePadState(0).source, Source::ready("tone"));
    for (const float sample : render(4800)) {
        ASSERT_EQ(sample, 0.0f) << "silent before the trigger";
    }

    controls->triggerSamplePad(0);
    loop.settle();
    const auto out = render(9600);
    // Two measures of the output: the root mean square proves that something clearly audible came
    // out, and the zero crossings check its pitch. The tolerance of 8 in 400 is 2 percent, while a
    // semitone is about 6 percent, so a tone off by even one semitone fails.
    double energy = 0;
    int crossings = 0;
    for (std::size_t i = 1; i < out.size(); ++i) {
        energy += out[i] * out[i];
        crossings += (out[i - 1] < 0) != (out[i] < 0);
    }
    EXPECT_GT(std::sqrt(energy / out.size()), 0.05);
    // 1000 Hz over 0.2 s: about 400 zero crossings.
    EXPECT_NEAR(crossings, 400, 8);
    // isPlaying is read after a poll of the engine. Only 9600 of the 24000 frames have been played
    // by now, so the pad is still sounding.
    controls->poll();
    EXPECT_TRUE(controls->samplePadState(0).isPlaying);
}

} // namespace

/*
 * Checks the life of sample audio from asset to bank to voice, and the ways a pad is triggered,
 * released and stopped. orvek_sample_bank builds a pending bank, and the next render makes it
 * current before serving pad requests. The bank it replaces stays on the retire list while a voice
 * reads audio that the current bank lacks, then moves to the free list, and a later
 * orvek_sample_bank call deletes it. Tests therefore alternate bank calls with short renders, and
 * use weak pointers and the live counts to see the moment when audio is really freed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "engine.h"
#include "engine/engine_fixture.h"

namespace {

// Destroys the handle only. The audio sits in the shared pcm object, so a bank that holds it can
// outlive the handle.
struct AssetDeleter {
    void operator()(OrvekSampleAsset* asset) const { orvek_sample_asset_destroy(asset); }
};
using AssetPtr = std::unique_ptr<OrvekSampleAsset, AssetDeleter>;

// Unit-level audio, so that a sounding pad is plain in the output.
AssetPtr makeAsset(uint32_t frames, bool stereo = true, double rate = 48000) {
    // The constant level has no waveform of its own, so a test can compare two output samples far
    // apart and expect them to match. Each channel takes 4 bytes per frame: 1000 stereo frames
    // count as 8000 bytes, mono as 4000.
    std::vector<float> left(frames, 0.5f);
    std::vector<float> right(frames, 0.5f);
    return AssetPtr(orvek_sample_asset_create(left.data(), stereo ? right.data() : nullptr, frames, rate));
}

OrvekSamplePad padOf(OrvekSampleAsset* asset, uint32_t token, bool gated = false) {
    // Fields left at zero, such as start, tune and gain, are valid settings: pads built here are
    // accepted and clearly audible. The pad only borrows the asset pointer, so the caller's
    // AssetPtr must live until the bank call returns.
    OrvekSamplePad pad{};
    pad.asset = asset;
    pad.token = token;
    pad.gated = gated ? 1 : 0;
    return pad;
}

// A list of eight pads, empty until set. set returns the object itself so that calls can be
// chained on a temporary. The array of such a temporary lasts only to the end of the full
// expression, so pass it straight into the bank call. The index is not checked and must be below
// 8.
struct Pads {
    OrvekSamplePad pads[8]{};
    Pads& set(uint32_t p, OrvekSamplePad pad) {
        pads[p] = pad;
        return *this;
    }
};

struct Counts {
    uint64_t bytes;
    uint32_t banks;
    bool operator==(const Counts&) const = default;
};

// Lets GoogleTest print both numbers when a comparison of counts fails.
std::ostream& operator<<(std::ostream& os, const Counts& c) { return os << c.bytes << " bytes, " << c.banks << " banks"; }

Counts counts(OrvekEngine* e) {
    // The live totals are guarded by the engine's mutex, so both are read under one lock and
    // belong together.
    std::lock_guard lock(e->mutex);
    return {e->liveBytes, e->liveBankCount};
}

uint32_t listLength(const OrvekSampleBank* bank) {
    uint32_t n = 0;
    for (; bank != nullptr; bank = bank->next) ++n;
    return n;
}

// Renders in buffers of at most 256 frames; pad requests are served at the first buffer.
void renderFrames(OrvekEngine* e, uint32_t frames, const std::vector<OrvekMIDIEvent>& events = {}) {
    // The events go with the first buffer alone, so their frame offsets must be below both 256 and
    // the number of frames asked for. With zero frames nothing is rendered, and no request or
    // pending bank is taken up.
    std::vector<float> left(256), right(256);
    bool first = true;
    while (frames > 0) {
        const uint32_t n = std::min<uint32_t>(frames, 256);
        const std::vector<OrvekMIDIEvent> none;
        const std::vector<OrvekMIDIEvent>& now = first ? events : none;
        orvek_render(e, left.data(), right.data(), n, now.data(), static_cast<uint32_t>(now.size()), 0, 120, 0);
        frames -= n;
        first = false;
    }
}

// Bit p of the mask stands for pad p. A pad that is fading out still counts as sounding until its
// last release frame.
bool sounding(OrvekEngine* e, uint32_t pad) { return (orvek_sample_playing_pads(e) >> pad) & 1u; }

bool drumSounding(OrvekEngine* e, int32_t track) {
    for (const OrvekDrumVoice& voice : e->drumVoices)
        if (voice.track == track) return true;
    return false;
}

constexpr uint32_t releaseFrames = 144; // 3 ms at 48000 Hz

} // namespace

// --- Assets ---

TEST(SampleAsset, RefusesInvalidAudio) {
    std::vector<float> ok(1000, 0.25f);
    std::vector<float> loud(1000, 0.0f);
    // One sample in a thousand is over the limit of 8, so the audio has to be checked sample by
    // sample, in the right channel as well as the left.
    loud[10] = 9.0f;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        const float* left;
        const float* right;
        uint32_t frames;
        double rate;
    };
    const Case cases[] = {
        {"null left", nullptr, ok.data(), 1000, 48000},
        {"no frames", ok.data(), nullptr, 0, 48000},
        {"NaN rate", ok.data(), nullptr, 1000, nan},
        {"infinite rate", ok.data(), nullptr, 1000, std::numeric_limits<double>::infinity()},
        {"rate too low", ok.data(), nullptr, 1000, 7999},
        {"rate too high", ok.data(), nullptr, 1000, 400000},
        {"longer than 30 s", ok.data(), nullptr, 1000, 33},
        {"sample above 8", loud.data(), nullptr, 1000, 48000},
        {"right sample above 8", ok.data(), loud.data(), 1000, 48000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orvek_sample_asset_create(c.left, c.right, c.frames, c.rate), nullptr) << c.name;
    // Destroying a null handle must do nothing.
    orvek_sample_asset_destroy(nullptr);
}

TEST(SampleAsset, CopiesTheAudio) {
    std::vector<float> left = {0.1f, 0.2f, 0.3f};
    std::vector<float> right = {-0.1f, -0.2f, -0.3f};
    AssetPtr stereo(orvek_sample_asset_create(left.data(), right.data(), 3, 44100));
    AssetPtr mono(orvek_sample_asset_create(left.data(), nullptr, 2, 8000));
    ASSERT_TRUE(stereo && mono);
    // The source vectors change after the assets were made. Had an asset kept pointers to them,
    // the comparisons below would see the 7.0 values.
    left[0] = 7.0f;
    right[2] = 7.0f;
    EXPECT_EQ(stereo->pcm->left, (std::vector<float>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(stereo->pcm->right, (std::vector<float>{-0.1f, -0.2f, -0.3f}));
    EXPECT_EQ(stereo->pcm->sampleRate, 44100);
    EXPECT_EQ(mono->pcm->left, (std::vector<float>{0.1f, 0.2f}));
    EXPECT_TRUE(mono->pcm->right.empty());
}

TEST(SampleAsset, AudioOutlivesItsHandleWhileABankHoldsIt) {
    EnginePtr engine = makeEngine();
    OrvekEngine* e = engine.get();
    AssetPtr asset = makeAsset(48000);
    // A weak pointer watches the audio without keeping it alive, so it expires exactly when the
    // last asset or bank lets go.
    std::weak_ptr<const OrvekSampleAsset::PCM> audio = asset->pcm;
    ASSERT_TRUE(orvek_sample_bank(e, Pads().set(0, padOf(asset.get(), 1)).pads));
    asset.reset();
    EXPECT_FALSE(audio.expired());

    orvek_sample_pad(e, 0, ORVEK_PAD_TRIGGER);
    const Rendered out = render(e, 256);
    EXPECT_GT(std::fabs(out.left[200]), 0.1f);
    EXPECT_TRUE(sounding(e, 0));

    // Replaced while sounding: the retired bank keeps the audio until the voice has faded.
    ASSERT_TRUE(orvek_sample_bank(e, nullptr));
    renderFrames(e, 64);
    ASSERT_TRUE(orvek_sample_bank(e, nullptr));
    EXPECT_FALSE(audio.expired());
    orvek_sample_stop(e);
    // The voice falls silent at the end of this buffer, but retired banks are examined before the
    // voices are rendered. The bank therefore stays on the list until the next render, and the
    // bank call after that one deletes it.
    renderFrames(e, releaseFrames);
    EXPECT_FALSE(sounding(e, 0));
    ASSERT_TRUE(orvek_sample_bank(e, nullptr));
    EXPECT_FALSE(audio.expired()); // no swap has seen the silence yet
    renderFrames(e, 1);
    ASSERT_TRUE(orvek_sample_bank(e, nullptr));
    EXPECT_TRUE(audio.expired());
    EXPECT_EQ(counts(e), (Counts{0, 2})); // current and pending, both empty
}

// --- Banks ---

TEST(SampleBank, CountsBytesOfDistinctAudioOnce) {
    EnginePtr engine = makeEngine();
    OrvekEngine* e = engine.get();
    AssetPtr stereo = makeAsset(1000, true);
    AssetPtr mono = makeAsset(500, false);
    Pads pads;
    pads.set(0, padOf(stereo.get(), 1)).set(3, padOf(stereo.get(), 2)).set(5, padOf(mono.get(), 3));
    pads.set(6, padOf(nullptr, 9)); // a token without audio is an empty pad
    ASSERT_TRUE(orvek_sample_bank(e, pads.pads));
    // Pads 0 and 3 share the stereo audio, which counts once: 2 channels x 1000 frames x 4 bytes =
    // 8000. The mono audio adds 2000, for 10000 bytes in one bank.
    EXPECT_EQ(counts(e), (Counts{4 * 2000 + 4 * 500, 1}));

    renderFrames(e, 1);
    ASSERT_NE(e->currentBank, nullptr);
    EXPECT_TRUE(e->currentBank->pads[0].prepared.valid);
    EXPECT_TRUE(e->currentBank->pads[3].prepared.valid);
    EXPECT_FALSE(e->currentBank->pads[6].prepared.valid);
    EXPECT_EQ(e->currentBank->pads[0].pcm, e->currentBank->pads[3].pcm);

    // A null pad list installs eight empty pads; the replaced bank goes once nothing reads it.
    ASSERT_TRUE(orvek_sample_bank(e, nullptr));
    renderFrames(e, 1);
    for (const OrvekBankPad& pad : e->currentBank->pads) EXPECT_FALSE(pad.prepared.valid);
    ASSERT_TRUE(orvek_sample_bank(e, nullptr));
    EXPECT_EQ(counts(e), (Counts{0, 2})); // current and pending
}

TEST(SampleBank, RefusalLeavesThePreviousBankPlaying) {
    EnginePtr engine = makeEngine();
    OrvekEngine* e = engine.get();
    AssetPtr asset = makeAsset(1000);
    ASSERT_TRUE(orvek_sample_bank(e, Pads().set(0, padOf(asset.get(), 1)).pads));
    renderFrames(e, 1);
    // The address is kept because a refusal must leave this very bank in place, not an equal copy
    // of it.
    OrvekSampleBank* const playing = e->currentBank;
    const Counts before = counts(e);

    OrvekSamplePad badRange = padOf(asset.get(), 2);
    // The asset has frames 0 to 999, so a start of 1000 leaves nothing to play.
    badRange.start = 1000;
    OrvekSamplePad badTune = padOf(asset.get(), 3);
    badTune.tune = 30;
    OrvekSamplePad badGain = padOf(asset.get(), 4);
    badGain.gain = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        OrvekSamplePad pad;
    };
    for (const Case& c : {Case{"token 0", padOf(asset.get(), 0)}, Case{"start at the end", badRange},
                          Case{"tune 30", badTune}, Case{"gain NaN", badGain}}) {
        // Pad 0 is valid in every call, so the fault on pad 7 alone must refuse the whole bank.
        // Nothing may be counted or left pending, or the next render would replace the playing
        // bank.
        EXPECT_FALSE(orvek_sample_bank(e, Pads().set(0, padOf(asset.get(), 1)).set(7, c.pad).pads)) << c.name;
        EXPECT_EQ(counts(e), before) << c.name;
        EXPECT_EQ(e->pendingBank.load(), nullptr) << c.name;
    }

    renderFrames(e, 1);
    EXPECT_EQ(e->currentBank, playing);
    orvek_sample_pad(e, 0, ORVEK_PAD_TRIGGER);
    renderFrames(e, 1);
    EXPECT_TRUE(sounding(e, 0));
}

namespace {
// Pretends other banks or bytes are alive.
void addLive(OrvekEngine* e, int64_t bytes, int32_t banks) {
    std::lock_guard lock(e->mutex);
    // A negative amount converts to a large unsigned value, and the addition wraps round to a
    // subtraction. This is how the tests take back what they added: adding 31 and then -31
    // restores the count.
    e->liveBytes += static_cast<uint64_t>(bytes);
    e->liveBankCount += static_cast<uint32_t>(banks);
}
} // namespace

TEST(SampleBank, LimitsOnLiveBanksAndBytes) {
    EnginePtr engine = makeEngine();
    OrvekEngine* e = engine.get();
    AssetPtr asset = makeAsset(1000, false); // 4000 bytes
    const Pads bank = Pads().set(2, padOf(asset.get(), 5));

    addLive(e, 0, 31);
    EXPECT_TRUE(orvek_sample_bank(e, nullptr)); // the 32nd
    // The limit is checked while the pending bank still counts. This call would replace that bank
    // and end at 32 again, but it is refused because 33 would be alive for a moment.
    EXPECT_FALSE(orvek_sample_bank(e, nullptr));
    addLive(e, 0, -31);
    EXPECT_EQ(counts(e), (Counts{0, 1}));

    // Filling up to 4000 bytes below the limit leaves space for the mono asset exactly once: 1000
    // frames x 4 bytes.
    const int64_t room = static_cast<int64_t>(OrvekEngine::maxLiveBytes) - 4000;
    addLive(e, room, 0);
    EXPECT_TRUE(orvek_sample_bank(e, bank.pads)); // exactly at the limit; replaces the pending bank
    EXPECT_FALSE(orvek_sample_bank(e, bank.pads));
    // An empty bank adds no bytes, so it is accepted even at the byte limit. It replaces the
    // pending bank and gives back that bank's 4000 bytes.
    EXPECT_TRUE(orvek_sample_bank(e, nullptr));
    addLive(e, -room, 0);
    EXPECT_EQ(counts(e), (Counts{0, 1}));
}

TEST(SampleBank, CallsWithoutRenderReplaceThePendingBank) {
    EnginePtr engine = makeEngine();
    OrvekEngine* e = engine.get();
    AssetPtr asset = makeAsset(1000);
    // 33 calls are one more than the 32 banks that may be alive. They all succeed only because
    // each call deletes the pending bank it replaces, which leaves one bank of 8000 bytes.
    for (int call = 0; call < 33; ++call) {
        ASSERT_TRUE(orvek_sample_bank(e, Pads().set(call % 8, padOf(asset.get(), 1)).pads)) << call;
        EXPECT_EQ(counts(e), (Counts{8000, 1})) << call;
    }
}

// --- Retiring replaced banks ---

TEST(SampleBankRetire, SoundingVoiceKeepsItsBankUntilItFades) {
    EnginePtr engine = makeEngine();
    OrvekEngine* e = engine.get();
    AssetPtr x = makeAsset(48000);
    AssetPtr y = makeAsset(48000);
    ASSERT_TRUE(orvek_sample_bank(e, Pads().set(0, padOf(x.get(), 1)).pads));
    orvek_sample_pad(e, 0, ORVEK_PAD_TRIGGER);
    renderFrames(e, 64);
    // The bank's address is kept to recognise it on the retire list later.
    OrvekSampleBank* const a = e->currentBank;

    ASSERT_TRUE(orvek_sample_bank(e, Pads().set(0, padOf(y.get(), 2)).pads));
    renderFrames(e, 64);
    EXPECT_EQ(e->retireList, a); // its voice still reads x
    EXPECT_TRUE(sounding(e, 0));

    ASSERT_TRUE(orvek_sample_bank(e, nullptr));
    renderFrames(e, 64);
    EXPECT_EQ(listLength(e->retireList), 1u);     // still a
    EXPECT_EQ(listLength(e->freeList.load()), 1u); // the y bank: nothing read it
    // This call deletes the y bank from the free list, which is why three banks remain and not
    // four.
    ASSERT_TRUE(orvek_sample_bank(e, nullptr));
    EXPECT_EQ(counts(e).banks, 3u); // a retired, current, pending

    orvek_sample_stop(e);
    // The bank from the last call becomes current at the start of this render, while the voice is
    // still fading, so the x bank has to wait for one more render.
    renderFrames(e, releaseFrames);
    EXPECT_FALSE(sounding(e, 0));
    renderFrames(e, 1); // the next swap finds a silent
    EXPECT_EQ(e->retireList, nullptr);
    ASSERT_TRUE(orvek_sample_bank(e, nullptr));
    EXPECT_EQ(counts(e), (Counts{0, 2}));
}

TEST(SampleBankRetire, AudioHeldByTheCurrentBankLetsTheOldBankGo) {
    EnginePtr engine = makeEngine();
    OrvekEngine* e = engine.get();
    AssetPtr x = makeAsset(48000);
    ASSERT_TRUE(orvek_sample_bank(e, Pads().set(0, padOf(x.get(), 1)).pads));
    orvek_sample_pad(e, 0, ORVEK_PAD_TRIGGER);
    renderFrames(e, 64);
    // The new bank holds the same audio on another pad. What keeps a bank retired is audio that
    // only it holds, not the fact that one of its voices still sounds.
    ASSERT_TRUE(orvek_sample_bank(e, Pads().set(5, padOf(x.get(), 7)).pads));
    renderFrames(e, 64);
    EXPECT_EQ(e->retireList, nullptr);
    ASSERT_TRUE(orvek_sample_bank(e, Pads().set(5, padOf(x.get(), 7)).pads)); // frees the first bank
    x.reset();
    // The voice of the freed bank keeps reading audio that the current bank holds.
    const Rendered out = render(e, 256);
    // The source is a constant level, so any step between the first and last sample would show
    // that the voice lost its audio or was restarted.
    EXPECT_NEAR(out.left[255], out.left[0], 1e-3);
    EXPECT_GT(std::fabs(out.left[255]), 0.1f);
    EXPECT_TRUE(sounding(e, 0));
}

TEST(SampleBankRetire, StolenVoiceInATailKeepsItsBank) {
    EnginePtr engine = makeEngine();
    OrvekEngine* e = engine.get();
    AssetPtr x = makeAsset(48000);
    AssetPtr y = makeAsset(48000);
    std::weak_ptr<const OrvekSampleAsset::PCM> xAudio = x->pcm;
    Pads first;
    first.set(0, padOf(x.get(), 1));
    for (uint32_t p = 1; p < 8; ++p) first.set(p, padOf(y.get(), 10 + p));
    ASSERT_TRUE(orvek_sample_bank(e, first.pads));
    renderFrames(e, 1);

    // Pad 0 releases; fifteen more voices fill the player; the next trigger steals pad 0's voice.
    ASSERT_TRUE(e->triggerPad(0, 0, 1.0f));
    // The release puts pad 0's voice into its fade, which makes it the one to be stolen when the
    // player is full.
    e->stopPad(0);
    for (uint32_t round = 0; round < 2; ++round)
        for (uint32_t p = 1; p < 8; ++p) e->triggerPad(p, 0, 1.0f);
    e->triggerPad(1, 0, 1.0f);
    // Pad 0 gives 1 voice, two rounds over seven pads give 14, and the extra trigger gives 1: 16
    // in all, the player's limit.
    ASSERT_EQ(e->livePlayer.activeVoiceCount(), 16u);
    e->triggerPad(2, 0, 1.0f);
    // The stolen voice goes on as a short fading tail beside its replacement, and the count
    // includes it: 16 + 1.
    ASSERT_EQ(e->livePlayer.activeVoiceCount(), 17u);

    // The new bank keeps y but not x: only the tail still reads x.
    Pads second;
    for (uint32_t p = 1; p < 8; ++p) second.set(p, padOf(y.get(), 10 + p));
    ASSERT_TRUE(orvek_sample_bank(e, second.pads));
    x.reset();
    // 100 of the 144 release frames have passed, so the tail still reads x and the first bank must
    // stay retired.
    renderFrames(e, 100);
    EXPECT_EQ(listLength(e->retireList), 1u);
    ASSERT_TRUE(orvek_sample_bank(e, second.pads));
    EXPECT_FALSE(xAudio.expired());

    renderFrames(e, releaseFrames - 100);
    // Locking the weak pointer is valid here because the first bank has not been deleted yet and
    // still owns x. The voices no longer read it once the full 144 frames are over.
    EXPECT_FALSE(e->livePlayer.referencesPCM(xAudio.lock()->left.data()));
    renderFrames(e, 1);
    EXPECT_EQ(e->retireList, nullptr);
    ASSERT_TRUE(orvek_sample_bank(e, second.pads));
    EXPECT_TRUE(xAudio.expired());
}

TEST(SampleBankRetire, PrepareSilencesVoicesAndKeepsTheCurrentBank) {
    EnginePtr engine = makeEngine();
    OrvekEngine* e = engine.get();
    AssetPtr x = makeAsset(48000);
    ASSERT_TRUE(orvek_sample_bank(e, Pads().set(0, padOf(x.get(), 1, true)).pads));
    orvek_sample_pad(e, 0, ORVEK_PAD_TRIGGER);
    renderFrames(e, 64);
    OrvekSampleBank* const bank = e->currentBank;
    ASSERT_TRUE(orvek_sample_bank(e, nullptr));
    // Preparing for a new rate cuts the voices at once, with no release, and clears the held gate.
    // It does not swap banks: the empty bank stays pending until the render below.
    orvek_prepare(e, 44100);
    EXPECT_EQ(orvek_sample_playing_pads(e), 0u);
    renderFrames(e, 1); // nothing sounds: the retired bank goes at once
    EXPECT_EQ(e->retireList, nullptr);
    EXPECT_NE(e->currentBank, bank);
    EXPECT_FALSE(e->gateHeld[0]);
}

// Builds an engine that holds banks in several places at once: one retired with a sounding voice,
// one current, and one either pending or on the free list. Destroying it must free them all.
TEST(SampleBankLifetime, DestroyFreesBanksInEveryState) {
    for (bool withFreeList : {false, true}) {
        AssetPtr x = makeAsset(48000);
        AssetPtr y = makeAsset(48000);
        std::weak_ptr<const OrvekSampleAsset::PCM> xAudio = x->pcm, yAudio = y->pcm;
        EnginePtr engine = makeEngine();
        OrvekEngine* e = engine.get();
        ASSERT_TRUE(orvek_sample_bank(e, Pads().set(0, padOf(x.get(), 1)).pads));
        orvek_sample_pad(e, 0, ORVEK_PAD_TRIGGER);
        renderFrames(e, 64);
        ASSERT_TRUE(orvek_sample_bank(e, Pads().set(1, padOf(y.get(), 2)).pads));
        renderFrames(e, 64); // x bank retired
        ASSERT_TRUE(orvek_sample_bank(e, Pads().set(2, padOf(y.get(), 3)).pads));
        if (withFreeList) {
            renderFrames(e, 64); // the first y bank goes to the free list
            ASSERT_NE(e->freeList.load(), nullptr);
        } else {
            ASSERT_NE(e->pendingBank.load(), nullptr);
        }
        ASSERT_NE(e->retireList, nullptr);
        // The handles go first, so the engine's banks are the last owners of the audio. If both
        // weak pointers then expire with the engine, no bank was left behind.
        x.reset();
        y.reset();
        engine.reset();
        EXPECT_TRUE(xAudio.expired()) << withFreeList;
        EXPECT_TRUE(yAudio.expired()) << withFreeList;
    }
}

// --- Pad requests ---

struct AutoReleaseCase {
    double rate;
    uint32_t autoRelease; // trunc(0.015 * rate)
    uint32_t release;     // round(0.003 * rate)
};

class PadAutoRelease : public testing::TestWithParam<AutoReleaseCase> {};

// Trigger and release arrive in one request, and a gated pad must still sound for 15 ms before it
// fades. At 48000 Hz that is 720 + 144 = 864 frames: still sounding after 863, silent after 864.
// The span crosses several 256-frame buffers, so the countdown has to carry over between them.
TEST_P(PadAutoRelease, GatedPadReleasesAfter15Milliseconds) {
    const AutoReleaseCase c = GetParam();
    EnginePtr engine = makeEngine(c.rate);
    OrvekEngine* e = engine.get();
    AssetPtr x = makeAsset(48000);
    ASSERT_TRUE(orvek_sample_bank(e, Pads().set(1, padOf(x.get(), 1, true)).set(2, padOf(x.get(), 2)).pads));
    orvek_sample_pad(e, 1, ORVEK_PAD_TRIGGER | ORVEK_PAD_RELEASE);
    orvek_sample_pad(e, 2, ORVEK_PAD_TRIGGER | ORVEK_PAD_RELEASE);
    renderFrames(e, c.autoRelease + c.release - 1);
    EXPECT_EQ(orvek_sample_playing_pads(e), 0b110u);
    renderFrames(e, 1);
    EXPECT_EQ(orvek_sample_playing_pads(e), 0b100u); // the one-shot pad ignores the automatic release
    EXPECT_FALSE(e->gateHeld[1]);
}

// The rate of 44100 Hz shows the rounding: 0.015 x 44100 = 661.5 is cut to 661, and 0.003 x 44100
// = 132.3 rounds to 132.
INSTANTIATE_TEST_SUITE_P(Rates, PadAutoRelease,
                         testing::Values(AutoReleaseCase{48000, 720, 144}, AutoReleaseCase{44100, 661, 132},
                                         AutoReleaseCase{96000, 1440, 288}));

// Gives each test a bank with a gated pad 0 and a one-shot pad 3, the others empty. The bank is
// still pending when the test body starts; the first render installs it and serves the requests
// made before it.
class PadRequests : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine);
        ASSERT_TRUE(orvek_sample_bank(e, Pads().set(0, padOf(x.get(), 1, true)).set(3, padOf(x.get(), 2)).pads));
    }
    EnginePtr engine = makeEngine();
    // Members are initialised in the order they are declared, so engine must stay above e.
    OrvekEngine* e = engine.get();
    AssetPtr x = makeAsset(48000);
};

TEST_F(PadRequests, GatedPadHoldsUntilReleased) {
    orvek_sample_pad(e, 0, ORVEK_PAD_TRIGGER);
    // 2000 frames are well past the 720 of the automatic release, which shows that a trigger
    // without a release holds the gate open.
    renderFrames(e, 2000);
    EXPECT_TRUE(sounding(e, 0));
    EXPECT_TRUE(e->gateHeld[0]);
    orvek_sample_pad(e, 0, ORVEK_PAD_RELEASE);
    renderFrames(e, releaseFrames - 1);
    EXPECT_TRUE(sounding(e, 0));
    renderFrames(e, 1);
    EXPECT_FALSE(sounding(e, 0));
}

TEST_F(PadRequests, OneShotIgnoresReleaseAndStopsOnStop) {
    orvek_sample_pad(e, 3, ORVEK_PAD_TRIGGER);
    renderFrames(e, 64);
    orvek_sample_pad(e, 3, ORVEK_PAD_RELEASE);
    renderFrames(e, 2000);
    EXPECT_TRUE(sounding(e, 3));
    orvek_sample_pad(e, 3, ORVEK_PAD_STOP);
    renderFrames(e, releaseFrames);
    EXPECT_FALSE(sounding(e, 3));
}

TEST_F(PadRequests, StopWinsOverTriggerAndEmptyPadsStaySilent) {
    // Both bits are set in one request, so there is no order between them and the stop takes
    // precedence.
    orvek_sample_pad(e, 3, ORVEK_PAD_TRIGGER | ORVEK_PAD_STOP);
    orvek_sample_pad(e, 5, ORVEK_PAD_TRIGGER); // empty pad
    orvek_sample_pad(e, 8, ORVEK_PAD_TRIGGER); // no such pad
    renderFrames(e, 64);
    EXPECT_EQ(orvek_sample_playing_pads(e), 0u);
}

TEST_F(PadRequests, StopAllReleasesEveryPadAndDropsTheRequestsOfItsBuffer) {
    orvek_sample_pad(e, 0, ORVEK_PAD_TRIGGER);
    renderFrames(e, 64);
    orvek_sample_stop(e);
    // The trigger comes after the stop but before any render, so both reach the same buffer and
    // the trigger is dropped. The second render below shows that it was discarded, not put off.
    orvek_sample_pad(e, 3, ORVEK_PAD_TRIGGER);
    renderFrames(e, releaseFrames);
    EXPECT_EQ(orvek_sample_playing_pads(e), 0u);
    renderFrames(e, 64);
    EXPECT_EQ(orvek_sample_playing_pads(e), 0u);
    EXPECT_FALSE(e->gateHeld[0]);
}

TEST(PadRequestsWithoutBank, WaitForTheFirstBank) {
    EnginePtr engine = makeEngine();
    OrvekEngine* e = engine.get();
    AssetPtr x = makeAsset(48000);
    orvek_sample_pad(e, 4, ORVEK_PAD_TRIGGER);
    renderFrames(e, 512);
    // Without a bank the request bits are left in place rather than used up, so the first render
    // that has a bank still plays the pad.
    EXPECT_EQ(e->padRequests[4].load(), static_cast<uint32_t>(ORVEK_PAD_TRIGGER));
    ASSERT_TRUE(orvek_sample_bank(e, Pads().set(4, padOf(x.get(), 1)).pads));
    renderFrames(e, 64);
    EXPECT_TRUE(sounding(e, 4));
}

// --- Pad steps ---

namespace {
// 32 sample-pad words with the given pads on step 0 of page 0.
std::vector<uint32_t> padSteps(std::initializer_list<uint32_t> pads) {
    std::vector<uint32_t> rows(32, 0);
    // Word p belongs to pad p on page 0, so callers pass pad numbers below 8.
    for (uint32_t p : pads) rows[p] = row("1...............");
    return rows;
}
} // namespace

TEST(SamplePattern, StoresTheSlotAndPublishesOnlyTheSelectedOne) {
    EnginePtr engine = makeEngine();
    OrvekEngine* e = engine.get();
    const std::vector<uint32_t> rows = padSteps({2});
    const uint32_t before = e->sequence.load();
    orvek_sample_pattern(e, 1, rows.data());
    orvek_sample_pattern(e, 4, rows.data());
    orvek_sample_pattern(e, 0, nullptr);
    // Storing into a slot that is not selected publishes nothing, and neither slot 4 nor null rows
    // may reach slot 0, whose word is checked below.
    EXPECT_EQ(e->sequence.load(), before);
    {
        std::lock_guard lock(e->mutex);
        EXPECT_EQ(e->sampleRows[1][2], rows[2]);
        EXPECT_EQ(e->sampleRows[0][2], 0u);
    }
    orvek_sample_pattern(e, 0, rows.data());
    // One publication raises the sequence number by two, not by one.
    EXPECT_EQ(e->sequence.load(), before + 2);
}

TEST(SamplePattern, StepsTriggerPadsWithAutomaticRelease) {
    EnginePtr engine = makeEngine();
    OrvekEngine* e = engine.get();
    AssetPtr x = makeAsset(48000);
    ASSERT_TRUE(orvek_sample_bank(e, Pads().set(2, padOf(x.get(), 1, true)).set(4, padOf(x.get(), 2)).pads));
    const std::vector<uint32_t> rows = padSteps({2, 4});
    orvek_sample_pattern(e, 1, rows.data()); // not the selected slot
    orvek_set_playing(e, 1);
    renderFrames(e, 256);
    EXPECT_EQ(orvek_sample_playing_pads(e), 0u);

    orvek_set_playing(e, 0);
    // The stop has to be seen by a render before the next start, or the clock would not begin
    // again at step 0 with the newly selected slot.
    renderFrames(e, 1);
    orvek_select_slot(e, 1);
    orvek_set_playing(e, 1);
    // 124 BPM: a step is 5806.45 frames; the gated pad is released after 0.55 of it (3193 frames).
    renderFrames(e, 3193 + releaseFrames - 1);
    EXPECT_EQ(orvek_sample_playing_pads(e), 0b10100u);
    renderFrames(e, 1);
    EXPECT_EQ(orvek_sample_playing_pads(e), 0b10000u);

    // Stopping the clock stops the one-shot pad as well.
    orvek_set_playing(e, 0);
    renderFrames(e, releaseFrames);
    EXPECT_EQ(orvek_sample_playing_pads(e), 0u);
}

TEST(SamplePattern, ASoloedLaneSilencesPadSteps) {
    EnginePtr engine = makeEngine();
    OrvekEngine* e = engine.get();
    AssetPtr x = makeAsset(48000);
    ASSERT_TRUE(orvek_sample_bank(e, Pads().set(2, padOf(x.get(), 1)).pads));
    const std::vector<uint32_t> rows = padSteps({2});
    orvek_sample_pattern(e, 0, rows.data());
    OrvekMix mix = orvek_workspace(e).mix;
    // Soloing another lane is enough to silence the pad steps, although the bank and the pattern
    // are both valid.
    mix.solo = 1u << 5;
    orvek_set_mix(e, &mix);
    orvek_set_playing(e, 1);
    renderFrames(e, 256);
    EXPECT_EQ(orvek_sample_playing_pads(e), 0u);
}

// --- MIDI pad notes on channel 3 ---

namespace {
// Channels count from 0, so the default 2 is MIDI channel 3 and gives status 0x92. A channel above
// 15 would spill into the bits that hold the message type.
constexpr OrvekMIDIEvent noteOn(uint8_t note, uint8_t channel = 2) {
    return {0, static_cast<uint8_t>(0x90 | channel), note, 100};
}
constexpr OrvekMIDIEvent noteOff(uint8_t note, uint8_t channel = 2) {
    return {0, static_cast<uint8_t>(0x80 | channel), note, 0};
}
} // namespace

TEST(SampleMidi, PadNotesPlayValidPadsAndFallThroughOtherwise) {
    {
        EnginePtr bankless = makeEngine();
        renderFrames(bankless.get(), 64, {noteOn(36)}); // no bank: drum track 0
        EXPECT_TRUE(drumSounding(bankless.get(), 0));
        EXPECT_EQ(orvek_sample_playing_pads(bankless.get()), 0u);
    }
    EnginePtr engine = makeEngine();
    OrvekEngine* e = engine.get();
    AssetPtr x = makeAsset(48000);
    ASSERT_TRUE(orvek_sample_bank(e, Pads().set(0, padOf(x.get(), 1, true)).set(1, padOf(x.get(), 2)).pads));
    // Notes from 36 up map to pads from 0 up. The bank is installed before the events of the same
    // buffer are handled, so notes 36 and 37 already find their pads.
    renderFrames(e, 64, {noteOn(36), noteOn(37), noteOn(38)});
    EXPECT_EQ(orvek_sample_playing_pads(e), 0b11u);
    EXPECT_FALSE(drumSounding(e, 0));
    EXPECT_TRUE(drumSounding(e, 1)); // note 38 on an empty pad 2 plays drum track 1

    // Note-off releases the gated pad only; a note-on with velocity 0 counts as a note-off.
    renderFrames(e, 64, {noteOff(36), {0, 0x92, 37, 0}});
    renderFrames(e, releaseFrames);
    EXPECT_EQ(orvek_sample_playing_pads(e), 0b10u);

    // Controller 120 on channel 3 stops every pad.
    renderFrames(e, 64, {{0, 0xB2, 120, 0}});
    renderFrames(e, releaseFrames);
    EXPECT_EQ(orvek_sample_playing_pads(e), 0u);
}

// A note for a valid pad is used up even when a solo silences it. It must not fall through to drum
// track 0, as it does when there is no bank.
TEST(SampleMidi, SoloConsumesPadNotesSilently) {
    EnginePtr engine = makeEngine();
    OrvekEngine* e = engine.get();
    AssetPtr x = makeAsset(48000);
    ASSERT_TRUE(orvek_sample_bank(e, Pads().set(0, padOf(x.get(), 1)).pads));
    OrvekMix mix = orvek_workspace(e).mix;
    mix.solo = 1u << 3;
    orvek_set_mix(e, &mix);
    renderFrames(e, 64, {noteOn(36)});
    EXPECT_EQ(orvek_sample_playing_pads(e), 0u);
    EXPECT_FALSE(drumSounding(e, 0));
}

// Pins the exact output of the drum voices, the acid voice, the master bus and the render loop: every
// optimisation of the hot loop must leave these renders bit-identical. The reference values were
// computed from the straightforward per-sample implementation. The render loop approximates some of
// it (the oscillator layers side by side); the engine's exact path must give the pinned renders, and
// the approximation every sample within 1e-6 of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine.h"
#include "engine_fixture.h"
#include "oscillator_lanes.h"

namespace {

// FNV-1a over the bit patterns of the samples.
struct Hash {
    uint64_t value = 1469598103934665603ull;
    void add(float x) {
        uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        for (int i = 0; i < 4; ++i) {
            value ^= (bits >> (8 * i)) & 0xFF;
            value *= 1099511628211ull;
        }
    }
};

std::string hex(uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%016" PRIx64 "ull", value);
    return text;
}

std::string hexFloat(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%af", static_cast<double>(value));
    return text;
}

struct Take {
    uint64_t hash = 0;
    uint32_t lastSound = 0; // one past the last frame with a nonzero sample
    float peak = 0;
    std::vector<float> left, right;
};

// Renders `buffers` buffers of 256 frames; events(b) gives buffer b's MIDI, beat(b) its host beat.
template <typename Events, typename Beat>
Take renderTake(OrvekEngine* e, uint32_t buffers, Events events, Beat beat, double tempo, int32_t transport) {
    Take take;
    Hash hash;
    float left[256], right[256];
    for (uint32_t b = 0; b < buffers; ++b) {
        const std::vector<OrvekMIDIEvent> midi = events(b);
        orvek_render(e, left, right, 256, midi.data(), static_cast<uint32_t>(midi.size()), beat(b), tempo, transport);
        for (uint32_t j = 0; j < 256; ++j) {
            hash.add(left[j]);
            hash.add(right[j]);
            if (left[j] != 0 || right[j] != 0) take.lastSound = b * 256 + j + 1;
            take.peak = std::max({take.peak, std::fabs(left[j]), std::fabs(right[j])});
            take.left.push_back(left[j]);
            take.right.push_back(right[j]);
        }
    }
    take.hash = hash.value;
    return take;
}

Take renderPlain(OrvekEngine* e, uint32_t buffers) {
    return renderTake(
        e, buffers, [](uint32_t) { return std::vector<OrvekMIDIEvent>{}; }, [](uint32_t) { return 0.0; }, 120, 0);
}

bool silent(const OrvekEngine* e) {
    for (const OrvekDrumVoice& voice : e->drumVoices)
        if (voice.track != -1) return false;
    return e->acid.envelopeTarget == 0 && e->acid.envelope < 0.0001f;
}

// Renders plain buffers until every voice is silent (then the default bus gives exact zeros).
Take renderUntilSilent(OrvekEngine* e) {
    Take take;
    Hash hash;
    float left[256], right[256];
    for (uint32_t b = 0; b < 2000 && (b == 0 || !silent(e)); ++b) {
        orvek_render(e, left, right, 256, nullptr, 0, 0, 120, 0);
        for (uint32_t j = 0; j < 256; ++j) {
            hash.add(left[j]);
            hash.add(right[j]);
            if (left[j] != 0 || right[j] != 0) take.lastSound = b * 256 + j + 1;
            take.left.push_back(left[j]);
            take.right.push_back(right[j]);
        }
    }
    take.hash = hash.value;
    return take;
}

// An engine on the exact path, the reference for the approximated one.
EnginePtr makeReferenceEngine(double rate = 48000) {
    EnginePtr engine = makeEngine(rate);
    engine->exactReference = true;
    return engine;
}

constexpr float tolerance = 1e-6f;

// Every sample of the approximated render within the tolerance of the reference, sounding as long.
void expectCloseToReference(const Take& take, const Take& reference, const std::string& what) {
    ASSERT_EQ(take.left.size(), reference.left.size()) << what;
    float deviation = 0;
    size_t worst = 0;
    for (size_t j = 0; j < take.left.size(); ++j) {
        const float d = std::max(std::fabs(take.left[j] - reference.left[j]), std::fabs(take.right[j] - reference.right[j]));
        if (!(d <= deviation)) {
            deviation = d;
            worst = j;
        }
    }
    ::testing::Test::RecordProperty(what + " max deviation", hexFloat(deviation));
    EXPECT_LE(deviation, tolerance) << what << ": frame " << worst;
    EXPECT_EQ(take.lastSound, reference.lastSound) << what;
}

// Runs `run` (engine -> Take) on a reference engine and an approximating one: the reference must
// give the pinned hash, the other stay within the tolerance of it.
template <typename Run> Take guard(double rate, uint64_t hash, const std::string& what, Run run) {
    EnginePtr reference = makeReferenceEngine(rate);
    EnginePtr engine = makeEngine(rate);
    const Take want = run(reference.get());
    EXPECT_EQ(hex(want.hash), hex(hash)) << what;
    expectCloseToReference(run(engine.get()), want, what);
    return want;
}

// Every drum lane and the acid lane on every step of a 64-step pattern, levels cycling, with swing,
// humanize, every macro and effect away from its default and varied voice settings.
void setDenseScene(OrvekEngine* e, uint32_t kit) {
    OrvekPattern pattern{};
    for (uint32_t page = 0; page < 4; ++page) {
        for (uint32_t t = 0; t < 17; ++t) {
            uint32_t word = 0;
            for (uint32_t s = 0; s < 16; ++s) word |= (1 + (s + t + page) % 3) << (2 * s);
            pattern.rows[page * 17 + t] = word;
        }
    }
    pattern.length = 64;
    orvek_apply_pattern(e, 0, &pattern, 150, static_cast<int32_t>(kit), 62);
    OrvekMix mix = orvek_workspace(e).mix;
    for (uint32_t t = 0; t < 17; ++t) {
        mix.voices[4 * t + 0] = static_cast<float>(static_cast<int>(t % 7) - 3) * 1.5f;
        mix.voices[4 * t + 1] = static_cast<float>(static_cast<int>(t % 5) - 2) * 0.3f;
        mix.voices[4 * t + 2] = 0.5f + 0.1f * static_cast<float>(t % 12);
        mix.voices[4 * t + 3] = -3.0f + 0.5f * static_cast<float>(t % 9);
    }
    const float macros[4] = {0.85f, 0.7f, 0.6f, 0.9f};
    const float effects[3] = {0.35f, 0.65f, 0.5f};
    std::copy(std::begin(macros), std::end(macros), mix.macros);
    std::copy(std::begin(effects), std::end(effects), mix.effects);
    mix.humanize = 70;
    orvek_set_mix(e, &mix);
    orvek_set_playing(e, 1);
}

// A note every 24 frames: drum notes, acid notes on channel 2, note-offs and an all-notes-off.
std::vector<OrvekMIDIEvent> denseMidi(uint32_t buffer) {
    static constexpr uint8_t statuses[] = {0x99, 0x91, 0x89, 0x90, 0x81, 0x92, 0x80, 0x91};
    std::vector<OrvekMIDIEvent> events;
    uint32_t n = buffer * 11;
    for (uint32_t f = 0; f < 256; f += 24, ++n) {
        const uint8_t status = n % 53 == 0 ? 0xB0 : statuses[n % 8];
        const uint8_t note = status == 0xB0 ? 123 : static_cast<uint8_t>(30 + (n * 7) % 60);
        events.push_back({f, status, note, static_cast<uint8_t>(1 + (n * 37) % 127)});
    }
    return events;
}

TEST(SoundGuard, FirstStrikeIsUnchanged) {
    const Take take = guard(48000, 0xe7c6c152756966a4ull, "first strike", [](OrvekEngine* e) {
        orvek_set_playing(e, 1);
        return renderPlain(e, 750); // 4 s
    });
    // Readable anchors where the hash alone would not say what moved: the kick and the acid note of
    // step 0 (steps are 5806.45 frames apart at 124 BPM), the steps 2 and 4 and the later bars.
    const uint32_t frames[] = {0, 1, 17, 240, 2000, 11612, 23225, 23300, 46450, 60000};
    const float expected[][2] = {
        {-0x1.4d686p-20f, -0x1.4d686p-20f},
        {0x1.748748p-10f, 0x1.748748p-10f},
        {0x1.dc3336p-4f, 0x1.dc3336p-4f},
        {-0x1.286fbp-1f, -0x1.286fbp-1f},
        {0x1.9322bcp-2f, 0x1.9322bcp-2f},
        {0x1.88e184p-3f, 0x1.88e184p-3f},
        {-0x1.6ec11ep-6f, -0x1.6ec11ep-6f},
        {0x1.74fec2p-1f, 0x1.76d65ap-1f},
        {0x1.5b5ea4p-5f, 0x1.68190cp-5f},
        {-0x1.2915bcp-5f, -0x1.3b4facp-5f},
    };
    for (size_t i = 0; i < std::size(frames); ++i) {
        EXPECT_EQ(hexFloat(take.left[frames[i]]), hexFloat(expected[i][0])) << "frame " << frames[i];
        EXPECT_EQ(hexFloat(take.right[frames[i]]), hexFloat(expected[i][1])) << "frame " << frames[i];
    }
    EXPECT_EQ(hexFloat(take.peak), hexFloat(0x1.b39b5ap-1f));
}

TEST(SoundGuard, DenseSceneInEveryKitIsUnchanged) {
    const uint64_t expected[3] = {0xb7551ff16d26f763ull, 0x20751a0d0e583d0bull, 0x8c41475e0ca23822ull};
    for (uint32_t kit = 0; kit < 3; ++kit) {
        guard(48000, expected[kit], "kit " + std::to_string(kit), [kit](OrvekEngine* e) {
            setDenseScene(e, kit);
            return renderTake(
                e, 188, denseMidi, [](uint32_t) { return 0.0; }, 120, 0); // 1 s
        });
    }
}

// Voices start and end inside host buffers of any size, so which layers sound together in a run
// (and so run side by side) depends on how the frames fall into buffers; the sound must not.
TEST(SoundGuard, DenseSceneSoundsTheSameWhateverTheBufferSize) {
    const auto renderIn = [](bool exact, uint32_t kit, const std::vector<uint32_t>& sizes) {
        EnginePtr engine = exact ? makeReferenceEngine() : makeEngine();
        setDenseScene(engine.get(), kit);
        std::vector<float> all;
        for (uint32_t done = 0, k = 0; done < 96000; ++k) {
            const uint32_t size = sizes[k % sizes.size()];
            const Rendered out = render(engine.get(), size);
            all.insert(all.end(), out.left.begin(), out.left.end());
            done += size;
        }
        all.resize(96000);
        return all;
    };
    for (bool exact : {true, false}) {
        for (uint32_t kit = 0; kit < 3; ++kit) {
            const std::vector<float> want = renderIn(exact, kit, {256});
            const std::vector<float> got = renderIn(exact, kit, {1, 37, 64, 100, 333, 7, 512, 65});
            size_t first = 0;
            while (first < want.size() && std::bit_cast<uint32_t>(got[first]) == std::bit_cast<uint32_t>(want[first]))
                ++first;
            EXPECT_EQ(first, want.size()) << "kit " << kit << (exact ? ", exact" : ", fast");
        }
    }
}

TEST(SoundGuard, HostClockWithJumpsIsUnchanged) {
    guard(44100, 0x5828afaab381ee56ull, "host clock", [](OrvekEngine* e) {
        setDenseScene(e, 1);
        orvek_set_host_sync(e, 1);
        // 133 BPM, with a jump back to beat 2 after one second.
        const auto beat = [](uint32_t b) {
            const double seconds = (b < 172 ? b : b - 172) * 256 / 44100.0;
            return (b < 172 ? 0.5 : 2.0) + seconds * 133 / 60;
        };
        return renderTake(e, 344, denseMidi, beat, 133, 2);
    });
}

// Events on every frame cut the render into one-frame pieces: MIDI notes, controllers and previews at
// 96000 Hz over the dense scene.
TEST(SoundGuard, AnEventOnEveryFrameIsUnchanged) {
    guard(96000, 0x6bf122604fdb94d1ull, "an event on every frame", [](OrvekEngine* e) {
    setDenseScene(e, 1);
    const auto events = [e](uint32_t buffer) {
        static constexpr uint8_t statuses[] = {0x99, 0x91, 0x89, 0x90, 0x81, 0xB0, 0x80, 0x92};
        std::vector<OrvekMIDIEvent> midi;
        for (uint32_t f = 0; f < 256; ++f) {
            const uint32_t n = buffer * 256 + f;
            const uint8_t status = statuses[n % 8];
            const uint8_t note = status == 0xB0 ? (n % 3 != 0 ? 1 : 123) : static_cast<uint8_t>(30 + (n * 7) % 60);
            midi.push_back({f, status, note, static_cast<uint8_t>(1 + (n * 37) % 127)});
            if (f % 3 == 0) midi.push_back({f, 0x99, static_cast<uint8_t>(35 + n % 50), 90});
        }
        if (buffer % 11 == 0) orvek_preview(e, buffer % 17);
        return midi;
    };
    return renderTake(e, 188, events, [](uint32_t) { return 0.0; }, 120, 0); // 0.5 s
    });
}

struct HitExpectation {
    uint64_t hash;
    uint32_t lastSound;
};

// One preview of every lane of every kit at 44100 Hz: the whole hit through the default bus.
TEST(SoundGuard, SingleHitsOfEveryPatchAreUnchanged) {
    const HitExpectation expected[3][17] = {
        {
            {0x5d0a01438c25bd1bull, 76592},
            {0x83287a8b39efe7adull, 23701},
            {0x41763be8b31e95dbull, 23333},
            {0xb4901a65e00411e3ull, 9516},
            {0xa7ea22f30e60b5aeull, 39202},
            {0x6678d5184d4c755bull, 123034},
            {0x26c99955a3d299b2ull, 13543},
            {0x29bcfc870131287aull, 63328},
            {0xe3e41a7a99255b3full, 34778},
            {0xdae2fede213167fcull, 15235},
            {0x5bb00469b7f75106ull, 62196},
            {0xcaf0a447c95b7d70ull, 107437},
            {0x095ff3e99e1267f2ull, 25755},
            {0x27df3d60cedbb419ull, 25810},
            {0x8626f3fc007c9563ull, 37541},
            {0xb63c84c7ec27d344ull, 29871},
            {0xf1f5e6d2136eee8full, 12816},
        },
        {
            {0x0d46e6281eb71c3full, 128450},
            {0x97b3dc096cce0848ull, 29674},
            {0xb2772c0f7b95087aull, 18072},
            {0x8d2bca41bc966524ull, 8260},
            {0x4e9293b9f778b41full, 57371},
            {0x967b228d10383bfbull, 165913},
            {0x0937d091186c4fc2ull, 15365},
            {0x6d2f80e535029cf9ull, 84606},
            {0x5dede585042d533dull, 48693},
            {0x2b3eba964b7aa66eull, 18920},
            {0xf07703365670954full, 93081},
            {0x47d20f3b89cc63c9ull, 182180},
            {0x5cb15eeebdb3b898ull, 41865},
            {0xf6607e662a399e1full, 53099},
            {0xb5f948ad69a7c300ull, 88109},
            {0x5ff4caef1acabfbbull, 43742},
            {0xf1f5e6d2136eee8full, 12816},
        },
        {
            {0x7d3305ad64345593ull, 48294},
            {0x455fbbe6dfd3cc4full, 39806},
            {0x00d80a5f179e46baull, 45502},
            {0xaa0e5abfd060fd54ull, 14949},
            {0x9e67db307654c0b9ull, 76383},
            {0x5009657d837f65b7ull, 108209},
            {0x5467fb76ca10609cull, 20716},
            {0xfb0fa82a1b22a66full, 62118},
            {0x4894273bff933f4cull, 48892},
            {0xa16363731638e9c8ull, 31775},
            {0x6256cd7cf12ae7b2ull, 95596},
            {0x25f6fd3b9858d217ull, 168358},
            {0xa7d8fc6e5ab2b76full, 41426},
            {0x2098173f1440ebc2ull, 65596},
            {0x900d0c1f11dd974aull, 134121},
            {0x7622dc87eebf1dafull, 61852},
            {0xf1f5e6d2136eee8full, 12816},
        },
    };
    for (uint32_t kit = 0; kit < 3; ++kit) {
        for (uint32_t track = 0; track < 17; ++track) {
            const HitExpectation& want = expected[kit][track];
            const std::string what = "kit " + std::to_string(kit) + " track " + std::to_string(track);
            const Take take = guard(44100, want.hash, what, [&](OrvekEngine* e) {
                orvek_set_kit(e, kit);
                orvek_preview(e, track);
                return renderUntilSilent(e);
            });
            EXPECT_EQ(take.lastSound, want.lastSound) << what;
        }
    }
}

TEST(SoundGuard, WaveformsAreUnchanged) {
    const uint64_t expected[3] = {0xb1cdea0f0982ef37ull, 0xab7ee28653efdadfull, 0x9627f1acee2f71fdull};
    for (uint32_t kit = 0; kit < 3; ++kit) {
        EnginePtr engine = makeEngine();
        OrvekMix mix = orvek_workspace(engine.get()).mix;
        mix.voices[4 * 5 + 0] = -7; // a tuned lane
        mix.voices[4 * 11 + 2] = 2; // a long lane
        orvek_set_mix(engine.get(), &mix);
        orvek_set_kit(engine.get(), kit);
        Hash hash;
        for (uint32_t track = 0; track < 17; ++track) {
            float mins[160], maxs[160];
            orvek_waveform(engine.get(), track, mins, maxs, 160);
            for (uint32_t i = 0; i < 160; ++i) {
                hash.add(mins[i]);
                hash.add(maxs[i]);
            }
        }
        EXPECT_EQ(hex(hash.value), hex(expected[kit])) << "kit " << kit;
    }
}

// --- The block renderer against the per-sample voice. ---

constexpr double twoPi = 6.283185307179586;

uint32_t bits(float x) {
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

bool sameFloat(float a, float b) { return bits(a) == bits(b) || (a != a && b != b); }

// Phases that stress the reduction and the rounding check: uniform ones, the neighbourhoods of the
// zeros and peaks, tiny ones, ring-modulator zeros, and arguments the fast path does not take.
std::vector<double> testPhases() {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<double> phases;
    for (int i = 0; i < 1 << 19; ++i) phases.push_back(unit(random));
    const double ringZero = std::asin(-0.24 / 0.76) / twoPi + 1; // 0.76 sin(2pi m) + 0.24 = 0
    for (double centre : {0.0, 0.25, 0.5, 0.75, 1.0, ringZero, 0.5 - ringZero + 0.5}) {
        double up = centre, down = centre;
        for (int j = 0; j < 300; ++j) {
            up = std::nextafter(up, 2.0);
            down = std::nextafter(down, -1.0);
            phases.push_back(up);
            if (down >= 0) phases.push_back(down);
        }
    }
    for (double p : {0.0, 0x1p-53, 0x1p-60, 1e-300, 4.9e-324, 0.9999999999999999, -0.3, 163.7, -170.2, 1e9,
                     std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        phases.push_back(p);
    return phases;
}

// A value halfway between two neighbouring floats in [-1, 1]: the hardest place to round.
double floatMidpoint(std::mt19937_64& random) {
    std::uniform_real_distribution<float> unit(-1, 1);
    const float f = unit(random);
    return (static_cast<double>(f) + static_cast<double>(std::nextafter(f, 2.0f))) / 2;
}

// Phases whose oscillator output lands within a few units of a double on a float rounding midpoint,
// so that only an exact evaluation rounds right: for the sine, and (with the modulator and depth
// given) for FM and ring.
void addHardCases(std::vector<double>& carrier, std::vector<double>& modulator, std::vector<double>& depth) {
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> unit(0, 1);
    const auto wrap = [](double phase) { return phase - std::floor(phase); };
    for (int i = 0; i < 20000; ++i) {
        const double target = floatMidpoint(random);
        const double m = unit(random);
        const double a = 3 * unit(random);
        switch (i % 3) {
        case 0: // sine
            carrier.push_back(wrap(std::asin(target) / twoPi));
            modulator.push_back(m);
            depth.push_back(a);
            break;
        case 1: // fm: a sin(2pi m) + 2pi c = asin(target)
            carrier.push_back(wrap((std::asin(target) - a * std::sin(twoPi * m)) / twoPi));
            modulator.push_back(m);
            depth.push_back(a);
            break;
        default: { // ring: (0.76 sin(2pi m) + 0.24) sin(2pi c) = target
            const double u = 0.76 * std::sin(twoPi * m) + 0.24;
            if (std::fabs(target) >= std::fabs(u)) continue;
            carrier.push_back(wrap(std::asin(target / u) / twoPi));
            modulator.push_back(m);
            depth.push_back(a);
            break;
        }
        }
    }
}

TEST(OscillatorBlocks, MatchTheDoubleExpressionsBitForBit) {
    std::vector<double> carrier = testPhases();
    std::vector<double> modulator(carrier.rbegin(), carrier.rend());
    std::vector<double> depth(carrier.size());
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> depths(0, 3);
    for (double& d : depth) d = depths(random);
    depth[0] = 0;
    depth[1] = 1e-30;
    depth[2] = 400; // carries the FM argument out of the fast range
    addHardCases(carrier, modulator, depth);

    std::vector<float> want[3];
    for (size_t i = 0; i < carrier.size(); ++i) {
        const double c = carrier[i], m = modulator[i], a = depth[i];
        want[0].push_back(static_cast<float>(std::sin(twoPi * c)));
        want[1].push_back(static_cast<float>(std::sin(a * std::sin(twoPi * m) + twoPi * c)));
        want[2].push_back(static_cast<float>((0.76 * std::sin(twoPi * m) + 0.24) * std::sin(twoPi * c)));
    }
    // Every build this processor runs, and the blocks the voices call.
    std::vector<orvek::OscillatorKernels> kernels(orvek::oscillatorKernels().begin(), orvek::oscillatorKernels().end());
    kernels.push_back({"in use", orvek::sineBlock, orvek::fmBlock, orvek::ringBlock});
    for (const orvek::OscillatorKernels& kernel : kernels) {
        std::vector<float> got[3];
        for (std::vector<float>& g : got) g.resize(carrier.size());
        for (size_t at = 0; at < carrier.size(); at += OrvekDrumVoice::blockFrames) {
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(OrvekDrumVoice::blockFrames, carrier.size() - at));
            kernel.sine(&carrier[at], &got[0][at], n);
            kernel.fm(&carrier[at], &modulator[at], &depth[at], &got[1][at], n);
            kernel.ring(&carrier[at], &modulator[at], &got[2][at], n);
        }
        const char* names[3] = {"sine", "fm", "ring"};
        for (int k = 0; k < 3; ++k) {
            size_t wrong = 0;
            for (size_t i = 0; i < carrier.size(); ++i) wrong += !sameFloat(got[k][i], want[k][i]);
            EXPECT_EQ(wrong, 0u) << kernel.name << " " << names[k];
        }
    }
}

// Every patch, started as the engine starts it, rendered in blocks of changing size against tick():
// the samples, the level after each block and the moment the voice falls idle must all agree.
TEST(DrumVoiceBlocks, RenderEqualsTickSampleForSample) {
    struct Case {
        double rate;
        float velocity, tune, decay, punch;
        uint32_t hitCount;
        uint32_t chokeAt; // 0: never choked
    };
    const Case cases[] = {
        {48000, 0.91f, 0, 1, 0.5f, 0, 0},
        {44100, 0.4f, -7, 1.2f, 1, 1, 0},
        {96000, 1.0f, 12, 0.25f, 0, 2, 0},
        {8000, 0.78f, 24, 1.3f, 0.3f, 5, 0},
        {48000, 0.6f, 3, 1, 0.5f, 4, 300},
    };
    const uint32_t sizes[] = {1, 64, 7, 33, 2, 64, 13, 64, 64};
    float out[OrvekDrumVoice::blockFrames];
    for (const Case& c : cases) {
        for (uint32_t kit = 0; kit < 3; ++kit) {
            for (uint32_t track = 0; track < 16; ++track) {
                OrvekDrumVoice reference;
                reference.start(static_cast<int32_t>(track), *orvek::padPatch(kit, track), c.hitCount, 0x9E3779B9u,
                                c.velocity, c.rate, c.tune, c.decay, c.punch);
                OrvekDrumVoice block = reference;
                uint32_t sample = 0;
                for (uint32_t b = 0; reference.track != -1; ++b) {
                    if (c.chokeAt != 0 && sample >= c.chokeAt) reference.choked = block.choked = true;
                    const uint32_t n = sizes[b % std::size(sizes)];
                    const uint32_t produced = block.render(out, n);
                    for (uint32_t i = 0; i < produced; ++i, ++sample) {
                        ASSERT_NE(reference.track, -1) << "kit " << kit << " track " << track << " sample " << sample;
                        const float want = reference.tick();
                        ASSERT_EQ(bits(out[i]), bits(want)) << "kit " << kit << " track " << track << " sample " << sample;
                    }
                    ASSERT_EQ(block.track, reference.track) << "kit " << kit << " track " << track << " sample " << sample;
                    ASSERT_EQ(bits(block.level), bits(reference.level)) << "kit " << kit << " track " << track;
                    if (produced < n) {
                        ASSERT_EQ(reference.track, -1) << "kit " << kit << " track " << track;
                    }
                }
            }
        }
    }
}

// The oscillator lanes of every build this processor runs against the voice's own render: the same
// envelope and ending bit for bit (and the levels replayed from each block's start), the samples
// within the tolerance.
TEST(OscillatorLanes, FollowTheVoiceRender) {
    std::vector<orvek::oscillator_lanes::Kernel> kernels = {orvek::oscillator_lanes::renderBaseline};
#ifdef ORVEK_OSC_LANES_AVX2
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        kernels.push_back(orvek::oscillator_lanes::renderAvx2);
#endif
    for (orvek::oscillator_lanes::Kernel kernel : kernels) {
        for (uint32_t kit = 0; kit < 3; ++kit) {
            for (uint32_t track = 0; track < 16; ++track) {
                OrvekDrumVoice voice;
                voice.start(static_cast<int32_t>(track), *orvek::padPatch(kit, track), track % 3, 0x9E3779B9u, 0.8f, 44100,
                            static_cast<float>(track % 5) - 2, 1, 0.6f);
                for (uint8_t l = 0; l < 3; ++l) {
                    const int32_t type = voice.layers[l].type;
                    if (type < 1 || type > 3) continue;
                    OrvekDrumLayer reference = voice.layers[l];
                    OrvekDrumLayer layer = reference;
                    for (uint32_t block = 0; reference.type != 0 && block < 4000; ++block) {
                        const uint32_t frames = 1 + (block * 37) % OrvekDrumVoice::blockFrames;
                        orvek::oscillator_lanes::State s{};
                        s.carrier[1] = layer.carrierPhase;
                        s.modulator[1] = layer.modulatorPhase;
                        s.carrierIncrement[1] = layer.carrierIncrement;
                        s.modulatorIncrement[1] = layer.modulatorIncrement;
                        s.carrierSine[1] = layer.carrierSine;
                        s.carrierCosine[1] = layer.carrierCosine;
                        s.modulatorSine[1] = layer.modulatorSine;
                        s.modulatorCosine[1] = layer.modulatorCosine;
                        s.counter[1] = layer.counter;
                        s.amount[1] = layer.amount;
                        s.sweep[1] = layer.sweep;
                        s.sweepFactor[1] = layer.sweepFactor;
                        s.gain[1] = layer.gain;
                        s.envelope[1] = layer.envelope;
                        s.envelopeFactor[1] = layer.envelopeFactor;
                        s.attack[1] = layer.attackLevel;
                        s.attackIncrement[1] = layer.attackIncrement;
                        s.alive[1] = 1;
                        float out[4][OrvekDrumVoice::blockFrames];
                        kernel(type, s, out, frames);
                        layer.carrierPhase = s.carrier[1];
                        layer.modulatorPhase = s.modulator[1];
                        layer.carrierSine = s.carrierSine[1];
                        layer.carrierCosine = s.carrierCosine[1];
                        layer.modulatorSine = s.modulatorSine[1];
                        layer.modulatorCosine = s.modulatorCosine[1];
                        layer.counter = s.counter[1];
                        layer.sweep = s.sweep[1];
                        layer.envelope = s.envelope[1];
                        layer.attackLevel = s.attack[1];
                        const orvek::LayerStart start{reference.envelope, reference.counter};
                        float replayed[OrvekDrumVoice::blockFrames];
                        OrvekDrumVoice::replayLevels(reference, start, frames, replayed);
                        for (uint32_t i = 0; i < frames; ++i) {
                            const float want = OrvekDrumVoice::tickLayer(reference, 0);
                            ASSERT_NEAR(out[1][i], want, tolerance) << "kit " << kit << " track " << track << " layer " << int(l);
                            ASSERT_EQ(bits(replayed[i]), bits(reference.gain * reference.envelope))
                                << "kit " << kit << " track " << track << " layer " << int(l);
                            EXPECT_EQ(out[0][i], 0.0f); // lanes not alive stay silent
                        }
                        ASSERT_EQ(s.alive[1] != 0, reference.type != 0) << "kit " << kit << " track " << track;
                        ASSERT_EQ(bits(s.gain[1] * s.envelope[1]), bits(reference.gain * reference.envelope))
                            << "kit " << kit << " track " << track << " layer " << int(l);
                    }
                }
            }
        }
    }
}


// Two vectors of sine layers rendered at once give what each gives alone, bit for bit: lanes of
// every kit's sine layers, some attacking and some ending, in runs of every length.
TEST(OscillatorLanes, SinePairsMatchSingleVectors) {
    using orvek::oscillator_lanes::State;
    struct Builds {
        orvek::oscillator_lanes::Kernel single;
        orvek::oscillator_lanes::SinePairKernel pair;
    };
    std::vector<Builds> builds = {{orvek::oscillator_lanes::renderBaseline, orvek::oscillator_lanes::renderSinePairBaseline}};
#ifdef ORVEK_OSC_LANES_AVX2
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        builds.push_back({orvek::oscillator_lanes::renderAvx2, orvek::oscillator_lanes::renderSinePairAvx2});
#endif
    std::vector<OrvekDrumLayer> sines;
    for (uint32_t kit = 0; kit < 3; ++kit) {
        for (uint32_t track = 0; track < 16; ++track) {
            OrvekDrumVoice voice;
            voice.start(static_cast<int32_t>(track), *orvek::padPatch(kit, track), track % 3, 0x9E3779B9u, 0.5f + 0.03f * track,
                        48000, static_cast<float>(track % 5) - 2, 0.3f + 0.2f * kit, 0.6f);
            for (const OrvekDrumLayer& layer : voice.layers)
                if (layer.type == 1) sines.push_back(layer);
        }
    }
    ASSERT_GE(sines.size(), 8u);
    for (const Builds& build : builds) {
        for (size_t first = 0; first + 8 <= sines.size(); first += 3) {
            State pair[2]{}, single[2]{};
            for (uint32_t v = 0; v < 2; ++v) {
                for (uint32_t l = 0; l < 4; ++l) {
                    const OrvekDrumLayer& layer = sines[first + 4 * v + l];
                    State& s = pair[v];
                    s.carrier[l] = layer.carrierPhase;
                    s.carrierIncrement[l] = layer.carrierIncrement;
                    s.amount[l] = layer.amount;
                    s.sweep[l] = layer.sweep;
                    s.sweepFactor[l] = layer.sweepFactor;
                    s.gain[l] = layer.gain;
                    s.envelope[l] = layer.envelope;
                    s.envelopeFactor[l] = layer.envelopeFactor;
                    s.attack[l] = layer.attackLevel;
                    s.attackIncrement[l] = layer.attackIncrement;
                    s.counter[l] = layer.counter;
                    s.alive[l] = (first + l) % 7 != 3; // a lane that is not alive now and then
                }
                single[v] = pair[v];
            }
            for (uint32_t block = 0; block < 400; ++block) {
                const uint32_t frames = 1 + (block * 53) % OrvekDrumVoice::blockFrames;
                float pairOut[8][OrvekDrumVoice::blockFrames], singleOut[8][OrvekDrumVoice::blockFrames];
                build.pair(pair, pairOut, frames);
                build.single(1, single[0], singleOut, frames);
                build.single(1, single[1], singleOut + 4, frames);
                for (uint32_t l = 0; l < 8; ++l)
                    for (uint32_t i = 0; i < frames; ++i)
                        ASSERT_EQ(bits(pairOut[l][i]), bits(singleOut[l][i])) << "first " << first << " lane " << l << " frame " << i;
                ASSERT_EQ(std::memcmp(pair, single, sizeof pair), 0) << "first " << first << " block " << block;
            }
        }
    }
}

} // namespace

// Engine scenes shared by the benchmarks and the allocation test: each owns an engine set up for one
// workload and renders it one 256-frame buffer at a time at 48000 Hz.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine.h"
#include "orvek.h"

namespace orvek_scenes {

constexpr double sampleRate = 48000;
constexpr uint32_t bufferFrames = 256;
constexpr double bufferSeconds = bufferFrames / sampleRate;

enum class Kind {
    Stopped,      // a fresh engine with its transport stopped
    FirstStrike,  // a fresh engine playing its factory groove
    Dense,        // every lane on every step, every macro and effect, eight stereo pads, MIDI
    Recording,    // the dense scene while a take records (a new take starts when one fills up)
    TakePlayback, // playback of a full take recorded from the dense scene, pads included
    Voices,       // exactly `voices` drum voices sounding, nothing else
    AcidLine,     // the engine stopped, a line of 496 sixteenth notes at 124 BPM on MIDI channel 2
};

// Deterministic stereo pad audio: a decaying tone over a little noise, different per pad.
inline void padAudio(uint32_t pad, uint32_t frames, std::vector<float>& left, std::vector<float>& right) {
    left.resize(frames);
    right.resize(frames);
    uint32_t seed = 0x2545F491u * (pad + 1);
    const double step = (110.0 * (pad + 1)) / sampleRate;
    for (uint32_t i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float noise = static_cast<float>(seed >> 9) * 0x1p-23f - 0.5f;
        const float decay = static_cast<float>(std::exp(-3.0 * i / frames));
        const float tone = static_cast<float>(std::sin(6.283185307179586 * step * i));
        left[i] = 0.5f * decay * tone + 0.1f * noise;
        right[i] = 0.5f * decay * tone - 0.1f * noise;
    }
}

// A row with a step on every step, its level cycling through on, accent and ghost.
inline uint32_t cyclingLevels(uint32_t phase) {
    uint32_t word = 0;
    for (uint32_t s = 0; s < 16; ++s) word |= (1 + (s + phase) % 3) << (2 * s);
    return word;
}

// The acid line: sixteenths at 124 BPM from a two-bar riff on MIDI channel 2, each held for half a
// step, every fourth held into the next so that the next glides; 496 notes, one minute.
struct AcidEvent {
    double step; // in sixteenths from the start
    uint8_t status, note, velocity;
};
constexpr uint32_t acidLineNotes = 496;
constexpr double acidStepFrames = sampleRate * 15 / 124;

inline std::vector<AcidEvent> acidLine() {
    static constexpr uint8_t riff[32] = {36, 36, 48, 36, 39, 36, 43, 46, 36, 48, 36, 41, 36, 39, 51, 36,
                                         34, 34, 46, 34, 37, 34, 41, 44, 34, 46, 34, 39, 34, 37, 49, 39};
    std::vector<AcidEvent> events;
    for (uint32_t n = 0; n < acidLineNotes; ++n) {
        const uint8_t note = riff[n % 32];
        events.push_back({double(n), 0x91, note, static_cast<uint8_t>(n % 8 == 0 ? 120 : 80 + (n * 13) % 30)});
        if (n % 4 != 3) events.push_back({n + 0.5, 0x81, note, 0});
    }
    return events;
}

class Scene {
public:
    // `voices` is the drum voice count of Kind::Voices; `kit` the kit of the dense scenes.
    explicit Scene(Kind kind, uint32_t voices = 0, uint32_t kit = 2)
        : kind_(kind), voices_(voices), kit_(kit), engine_(orvek_create()) {
        orvek_prepare(engine_, sampleRate);
        left_.resize(bufferFrames);
        right_.resize(bufferFrames);
        switch (kind) {
        case Kind::Stopped:
            break;
        case Kind::FirstStrike:
            orvek_set_playing(engine_, 1);
            break;
        case Kind::Dense:
            setUpDense();
            break;
        case Kind::Recording:
            setUpDense();
            orvek_take_begin(engine_);
            break;
        case Kind::TakePlayback:
            setUpDense();
            recordFullTake();
            startPlayback();
            break;
        case Kind::Voices:
            setUpVoices();
            break;
        case Kind::AcidLine:
            setUpAcidLine();
            break;
        }
    }
    ~Scene() {
        orvek_destroy(engine_);
        for (OrvekSampleAsset* asset : assets_) orvek_sample_asset_destroy(asset);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    OrvekEngine* engine() const { return engine_; }

    // One buffer on the render side: no allocation, nothing but orvek_render.
    void render() {
        const std::vector<OrvekMIDIEvent>& events = midi_.empty() ? noEvents_ : midi_[buffer_ % midi_.size()];
        orvek_render(engine_, left_.data(), right_.data(), bufferFrames, events.data(),
                     static_cast<uint32_t>(events.size()), 0, 120, 0);
        ++buffer_;
    }

    // The control side between buffers: keeps the workload steady (a new take when one fills up,
    // playback restarted when it ends, the voice count topped up). True when it had work to do.
    bool maintain() {
        switch (kind_) {
        case Kind::Recording: {
            const int32_t state = orvek_take_state(engine_);
            if (state == ORVEK_RECORD_FINISHED || state == ORVEK_RECORD_FULL) return orvek_take_begin(engine_);
            return false;
        }
        case Kind::TakePlayback:
            if (orvek_take_is_playing(engine_)) return false;
            startPlayback();
            return true;
        case Kind::Voices:
            topUpVoices();
            return false;
        default:
            return false;
        }
    }

    uint32_t soundingDrumVoices() const {
        uint32_t count = 0;
        for (const OrvekDrumVoice& voice : engine_->drumVoices) count += voice.track != -1 ? 1 : 0;
        return count;
    }

    const std::vector<OrvekSamplePad>& pads() const { return pads_; }
    uint32_t takeNotes() const { return static_cast<uint32_t>(notes_.size()); }
    double takeSeconds() const { return info_.frames / info_.sampleRate; }

private:
    void setUpDense() {
        OrvekPattern pattern{};
        for (uint32_t page = 0; page < 4; ++page) {
            for (uint32_t t = 0; t < ORVEK_TRACKS; ++t) pattern.rows[page * ORVEK_TRACKS + t] = cyclingLevels(t + page);
        }
        pattern.length = 64;
        orvek_apply_pattern(engine_, 0, &pattern, 150, static_cast<int32_t>(kit_), 62);

        OrvekMix mix = orvek_workspace(engine_).mix;
        for (uint32_t t = 0; t < ORVEK_TRACKS; ++t) {
            mix.voices[4 * t + 1] = static_cast<float>(static_cast<int>(t % 5) - 2) * 0.3f;
            mix.voices[4 * t + 2] = 1.5f;
        }
        const float macros[4] = {0.85f, 0.7f, 0.6f, 0.9f};
        const float effects[3] = {0.35f, 0.65f, 0.5f};
        std::copy(std::begin(macros), std::end(macros), mix.macros);
        std::copy(std::begin(effects), std::end(effects), mix.effects);
        mix.humanize = 70;
        orvek_set_mix(engine_, &mix);

        // Eight stereo pads of two seconds, tuned apart, two reversed and two gated.
        std::vector<float> left, right;
        for (uint32_t p = 0; p < ORVEK_PADS; ++p) {
            padAudio(p, 2 * static_cast<uint32_t>(sampleRate), left, right);
            OrvekSampleAsset* asset =
                orvek_sample_asset_create(left.data(), right.data(), static_cast<uint32_t>(left.size()), sampleRate);
            assets_.push_back(asset);
            pads_.push_back(OrvekSamplePad{asset, 100 + p, 0, 0, static_cast<float>(p) * 1.5f - 5, -6,
                                           static_cast<float>(p % 3) * 0.4f - 0.4f, static_cast<uint8_t>(p % 4 == 1),
                                           static_cast<uint8_t>(p % 4 == 2)});
        }
        orvek_sample_bank(engine_, pads_.data());
        uint32_t sampleRows[32];
        for (uint32_t i = 0; i < 32; ++i) sampleRows[i] = cyclingLevels(i);
        orvek_sample_pattern(engine_, 0, sampleRows);

        // A note every 24 frames, cycling through drum notes, acid notes, pad notes and their note-offs.
        static constexpr uint8_t statuses[] = {0x99, 0x91, 0x92, 0x89, 0x81, 0x90, 0x82, 0x80};
        midi_.resize(16);
        uint32_t n = 0;
        for (std::vector<OrvekMIDIEvent>& events : midi_) {
            for (uint32_t f = 0; f < bufferFrames; f += 24, ++n) {
                const uint8_t status = statuses[n % 8];
                const uint8_t note = (status & 0x0F) == 2 ? static_cast<uint8_t>(36 + n % 8)
                                                          : static_cast<uint8_t>(34 + (n * 7) % 50);
                events.push_back({f, status, note, static_cast<uint8_t>(40 + (n * 37) % 88)});
            }
        }
        orvek_set_playing(engine_, 1);
    }

    // Records the dense scene until the take fills up and keeps a copy of it.
    void recordFullTake() {
        orvek_take_begin(engine_);
        while (orvek_take_state(engine_) != ORVEK_RECORD_FULL) render();
        info_ = orvek_take_info(engine_);
        notes_.assign(orvek_take_notes(engine_), orvek_take_notes(engine_) + info_.noteCount);
        settings_.assign(orvek_take_settings(engine_), orvek_take_settings(engine_) + info_.settingsCount);
        orvek_set_playing(engine_, 0);
        midi_.clear();
    }

    void startPlayback() {
        orvek_take_play_samples(engine_, notes_.data(), settings_.data(), pads_.data(),
                                static_cast<uint32_t>(pads_.size()), info_);
    }

    // One minute of acid bass through MIDI alone (acidLine), played on a loop.
    void setUpAcidLine() {
        const auto frame = [](double steps) { return static_cast<uint64_t>(std::llround(steps * acidStepFrames)); };
        midi_.resize(static_cast<size_t>((frame(acidLineNotes) + bufferFrames - 1) / bufferFrames));
        for (const AcidEvent& e : acidLine()) {
            const uint64_t at = frame(e.step);
            midi_[at / bufferFrames].push_back({static_cast<uint32_t>(at % bufferFrames), e.status, e.note, e.velocity});
        }
        for (std::vector<OrvekMIDIEvent>& events : midi_)
            std::stable_sort(events.begin(), events.end(),
                             [](const OrvekMIDIEvent& a, const OrvekMIDIEvent& b) { return a.frame < b.frame; });
    }

    // Kit 2's crash with the longest decay: hits that sound for seconds, kept at the requested count
    // with MIDI note-ons at the start of the next buffer.
    void setUpVoices() {
        orvek_set_kit(engine_, 2);
        OrvekMix mix = orvek_workspace(engine_).mix;
        mix.voices[4 * 11 + 2] = 2;
        orvek_set_mix(engine_, &mix);
        midi_.resize(1);
        midi_[0].reserve(OrvekEngine::drumVoiceCount);
        topUpVoices();
        render();
        topUpVoices();
    }

    void topUpVoices() {
        const uint32_t sounding = soundingDrumVoices();
        midi_[0].clear();
        for (uint32_t v = sounding; v < voices_; ++v) midi_[0].push_back({0, 0x99, 49, 100});
    }

    Kind kind_;
    uint32_t voices_;
    uint32_t kit_;
    OrvekEngine* engine_;
    std::vector<float> left_, right_;
    std::vector<std::vector<OrvekMIDIEvent>> midi_;
    const std::vector<OrvekMIDIEvent> noEvents_;
    uint64_t buffer_ = 0;
    std::vector<OrvekSampleAsset*> assets_;
    std::vector<OrvekSamplePad> pads_;
    OrvekTakeInfo info_{};
    std::vector<OrvekTakeNote> notes_;
    std::vector<OrvekTakeSettings> settings_;
};

} // namespace orvek_scenes

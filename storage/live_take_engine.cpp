// Capture from the engine's take buffer and playback through its take player.
#include <algorithm>
#include <bitset>
#include <set>

#include "storage/live_take.h"
#include "storage/native_sample.h"

namespace {

// Pairs pad releases and stops with the starts they answer, so that events of pads started
// before the capture, and releases of one-shot starts, are dropped.
class PadPairing {
public:
    // Must see every event once, in take order, because each call updates the pairing state. Say
    // pad 3 is already sounding when capture begins: its release finds no held start and is
    // dropped. After a gated start of pad 3, the first release is kept and a second one dropped,
    // while a later stop is still kept because a release leaves started_ alone.
    bool keep(const OrvekTakeNote& event) {
        if (event.kind != ORVEK_TAKE_PAD_START && event.kind != ORVEK_TAKE_PAD_END) {
            return true;
        }
        // Tested before the bitsets are touched, since std::bitset::set and test throw for an
        // index out of range.
        if (event.note >= ORVEK_PADS) {
            return true; // not a pad of the bank; validation refuses it
        }
        const std::size_t pad = event.note;
        if (event.kind == ORVEK_TAKE_PAD_START) {
            started_.set(pad);
            // Assigns the bit rather than only setting it, so a one-shot start clears the hold
            // left by an earlier gated start of the same pad.
            heldGated_.set(pad, event.slide == 1);
            return true;
        }
        if (event.slide == 0) { // release
            const bool held = heldGated_.test(pad);
            heldGated_.reset(pad);
            return held;
        }
        // A stop ends the hold as well, so a release that follows it is dropped until the next
        // gated start.
        heldGated_.reset(pad); // stop
        const bool started = started_.test(pad);
        started_.reset(pad);
        return started;
    }

private:
    std::bitset<ORVEK_PADS> started_;
    std::bitset<ORVEK_PADS> heldGated_;
};

OrvekLiveTake::Note takeNote(const OrvekTakeNote& event) {
    return {event.frame, event.gate, event.velocity, event.kind, event.note, event.slide};
}

} // namespace

std::optional<OrvekLiveTake> OrvekLiveTake::fromEngine(
    OrvekEngine* engine, const std::unordered_map<std::uint32_t, OrvekFrozenSample>& capturedPatches) {
    if (engine == nullptr) {
        return std::nullopt;
    }
    OrvekLiveTake take;
    take.id = platform::UUID::random();
    take.name = "Orvek Take";
    take.version = 1;
    const OrvekTakeInfo info = orvek_take_info(engine);
    const OrvekTakeNote* notes = orvek_take_notes(engine);
    const OrvekTakeSettings* settings = orvek_take_settings(engine);
    // Both counts are bounded and both pointers checked before the spans below are formed over the
    // engine's buffers.
    if (info.noteCount == 0 || info.settingsCount == 0 || notes == nullptr || settings == nullptr ||
        info.noteCount > maximumNotes || info.settingsCount > maximumSettings) {
        return std::nullopt;
    }
    take.rate = info.sampleRate;
    take.frames = info.frames;

    PadPairing pairing;
    take.notes.reserve(info.noteCount);
    for (const OrvekTakeNote& event : std::span(notes, info.noteCount)) {
        if (pairing.keep(event)) {
            take.notes.push_back(takeNote(event));
        }
    }
    take.settings.reserve(info.settingsCount);
    for (const OrvekTakeSettings& record : std::span(settings, info.settingsCount)) {
        take.settings.push_back({record.frame, record.kit, record.tempo, OrvekSound::fromMix(record.mix)});
    }

    // Collected from the filtered notes. The set drops repeats and fixes the order: pad starts
    // with tokens 7, 3 and 7 give two frozen samples, for 3 and then 7.
    std::set<std::uint32_t> tokens; // ascending
    for (const Note& note : take.notes) {
        if (note.kind == ORVEK_TAKE_PAD_START) {
            tokens.insert(note.gate);
        }
    }
    // Without pad starts frozenSamples stays absent and the version stays 1, which keeps the rule
    // that version 2 goes exactly with frozen samples.
    if (!tokens.empty()) {
        std::vector<OrvekFrozenSample> frozen;
        frozen.reserve(tokens.size());
        for (const std::uint32_t token : tokens) {
            const auto found = capturedPatches.find(token);
            // One unknown token refuses the whole take, so no pad start is left without its
            // settings.
            if (found == capturedPatches.end()) {
                return std::nullopt;
            }
            frozen.push_back(found->second);
        }
        take.frozenSamples = std::move(frozen);
        take.version = 2;
    }
    if (!take.isValid()) {
        return std::nullopt;
    }
    return take;
}

bool OrvekLiveTake::play(
    OrvekEngine* engine,
    const std::unordered_map<OrvekSampleAssetRef, std::shared_ptr<OrvekNativeSample>>& samples) const {
    // The validity check comes before any conversion, so an invalid take never reaches the engine.
    if (engine == nullptr || !isValid()) {
        return false;
    }
    std::vector<OrvekTakeNote> engineNotes;
    engineNotes.reserve(notes.size());
    for (const Note& note : notes) {
        engineNotes.push_back({note.frame, note.gate, note.velocity, note.kind, note.note, note.slide, 0});
    }
    std::vector<OrvekTakeSettings> engineSettings;
    engineSettings.reserve(settings.size());
    for (const Settings& segment : settings) {
        // The engine record is filled in its own member order, with the mix and tempo ahead of the
        // frame and kit, unlike Settings.
        engineSettings.push_back({segment.sound.mix(), segment.tempo, segment.frame, segment.kit});
    }
    std::vector<OrvekSamplePad> pads;
    if (frozenSamples) {
        pads.reserve(frozenSamples->size());
        for (const OrvekFrozenSample& frozen : *frozenSamples) {
            const auto found = samples.find(frozen.setting.asset);
            // A sample absent from the map and an entry holding a null pointer both give a null
            // asset. The pad is still added, so its token stays in the list handed over.
            OrvekSampleAsset* asset = found != samples.end() && found->second ? found->second->pointer : nullptr;
            pads.push_back(frozen.setting.enginePad(frozen.token, asset));
        }
    }
    const OrvekTakeInfo info{rate, frames, static_cast<std::uint32_t>(engineNotes.size()),
                             static_cast<std::uint32_t>(engineSettings.size())};
    // The arrays belong to local vectors that end with this call. Without frozen samples the pad
    // list is empty and its count is 0.
    return orvek_take_play_samples(engine, engineNotes.data(), engineSettings.data(), pads.data(),
                                   static_cast<std::uint32_t>(pads.size()), info);
}

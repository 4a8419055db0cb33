// Lane names, sound edits (voices, macros, effects, mute and solo) and the voice waveform.
#include <cmath>
#include <string>

#include "controller/controls.h"

namespace {

constexpr std::int64_t lastPatternLane = ORVEK_TRACKS - 1;
// Sample lanes follow the pattern lanes without a gap, so lane minus this value is the pad's
// index.
constexpr std::int64_t firstSampleLane = ORVEK_TRACKS;
constexpr std::int64_t lastSampleLane = firstSampleLane + ORVEK_PADS - 1;
constexpr std::uint32_t wavePoints = 160;

// The value as the document stores it, or nothing when it is not a finite 32-bit float.
std::optional<float> storedValue(double value) {
    // Finiteness is tested after narrowing, so a finite double beyond the range of float, such as
    // 1e39, is refused as well as NaN and infinity.
    const auto narrowed = static_cast<float>(value);
    return std::isfinite(narrowed) ? std::optional(narrowed) : std::nullopt;
}

// Sets entry `index` of values when it exists and the value is storable.
bool setEntry(std::vector<float>& values, std::int64_t index, double value) {
    const auto stored = storedValue(value);
    if (!stored || index < 0 || index >= static_cast<std::int64_t>(values.size())) {
        return false;
    }
    values[static_cast<std::size_t>(index)] = *stored;
    return true;
}

// The sound with the lane's bit of a mask flipped; nothing for a lane outside 0 to 31.
std::optional<OrvekSound> withLaneFlipped(OrvekSound sound, std::uint32_t OrvekSound::*mask, std::int64_t lane) {
    // Shifting a 32-bit value by 32 or more, or by a negative count, is undefined, so such lanes
    // are turned away first.
    if (lane < 0 || lane >= 32) {
        return std::nullopt;
    }
    // Exclusive or changes just this bit: mask 0101 with lane 1 becomes 0111, and a second call
    // gives 0101 again.
    sound.*mask ^= 1u << lane;
    return sound;
}

} // namespace

std::string OrvekControls::laneName(std::int64_t lane) const {
    if (lane >= 0 && lane <= lastPatternLane) {
        const char* name = orvek_pad_name(static_cast<std::int32_t>(document->kit), static_cast<std::uint32_t>(lane));
        // A std::string must not be built from a null pointer, so a missing name becomes an empty
        // one.
        return name != nullptr ? name : "";
    }
    if (lane < firstSampleLane || lane > lastSampleLane) {
        return {};
    }
    const auto pad = static_cast<std::size_t>(lane - firstSampleLane);
    const auto& pads = document->samplePads;
    const bool filled = pads && pad < pads->size() && (*pads)[pad].has_value();
    // Pads are numbered from 1 here: index 2 named "Kick" reads "S3 Kick", and an unfilled one "S3
    // Empty".
    return "S" + std::to_string(pad + 1) + " " + (filled ? (*pads)[pad]->name : std::string("Empty"));
}

// The setters and toggles below all end here. An unchanged sound returns early, so it neither
// publishes the document nor reaches the engine.
void OrvekControls::applySound(OrvekSound sound) {
    if (sound == document->sound) {
        return;
    }
    // The mix is derived first, because the next line moves the sound away.
    const OrvekMix mix = sound.mix();
    document.modify([&](OrvekDocument& d) { d.sound = std::move(sound); });
    orvek_set_mix(engine->pointer, &mix);
}

void OrvekControls::setVoiceParameter(std::int64_t lane, std::int64_t parameter, double value) {
    if (lane < 0 || lane > lastPatternLane || parameter < 0 || parameter > 3) {
        return;
    }
    OrvekSound sound = document->sound;
    // Voices lie in one flat list, four values to a lane, so lane 2, parameter 3 is entry 11.
    // Without the bounds above, a parameter of 4 would reach into the next lane.
    if (setEntry(sound.voices, lane * 4 + parameter, value)) {
        applySound(std::move(sound));
    }
}

void OrvekControls::setMacro(std::int64_t index, double value) {
    OrvekSound sound = document->sound;
    // The index needs no check of its own, since setEntry refuses one outside the list.
    if (setEntry(sound.macros, index, value)) {
        applySound(std::move(sound));
    }
}

void OrvekControls::setEffect(std::int64_t index, double value) {
    OrvekSound sound = document->sound;
    if (setEntry(sound.effects, index, value)) {
        applySound(std::move(sound));
    }
}

void OrvekControls::toggleMute(std::int64_t lane) {
    if (auto sound = withLaneFlipped(document->sound, &OrvekSound::muted, lane)) {
        applySound(std::move(*sound));
    }
}

void OrvekControls::toggleSolo(std::int64_t lane) {
    if (auto sound = withLaneFlipped(document->sound, &OrvekSound::solo, lane)) {
        applySound(std::move(*sound));
    }
}

std::vector<std::pair<float, float>> OrvekControls::waveform(std::int64_t lane) {
    const auto& voices = document->sound.voices;
    const auto& macros = document->sound.macros;
    // The highest voice entry read below is lane * 4 + 2, which needs lane * 4 + 3 entries. If
    // they or the first macro are missing, the result is a flat line of the usual length.
    if (lane < 0 || lane > lastPatternLane || voices.size() < std::size_t(lane * 4 + 3) || macros.empty()) {
        return std::vector<std::pair<float, float>>(wavePoints, {0.0f, 0.0f});
    }
    const auto base = static_cast<std::size_t>(lane * 4);
    // The key lists the inputs that make a cached wave outdated. A change to another voice value
    // or macro still returns the cached one.
    const WaveKey key{document->kit, lane, voices[base], voices[base + 2], macros[0]};
    if (cachedWave && cachedWave->first == key) {
        return cachedWave->second;
    }
    std::vector<float> mins(wavePoints), maxs(wavePoints);
    orvek_waveform(engine->pointer, static_cast<std::uint32_t>(lane), mins.data(), maxs.data(), wavePoints);
    std::vector<std::pair<float, float>> pairs(wavePoints);
    for (std::size_t i = 0; i < wavePoints; ++i) {
        pairs[i] = {mins[i], maxs[i]};
    }
    // One wave is remembered, so asking for lanes in turn computes each anew.
    cachedWave = std::pair(key, pairs);
    return pairs;
}

// The mix as projects and takes store it.
#pragma once

#include <cstdint>
#include <vector>

#include "orvek.h"
#include "platform/foundation/json_coding.h"

struct OrvekSound {
    // Lane l (0 to 16) at l * 4 + k: k 0 tune (semitones), 1 pan, 2 decay multiplier, 3 gain (dB).
    std::vector<float> voices = defaultVoices();
    std::vector<float> macros{0.5f, 0.5f, 0.0f, 0.5f}; // Punch, Tone, Glue, Width
    std::vector<float> effects{0.0f, 0.0f, 0.0f};     // Filter, Drive, Comp
    std::uint32_t muted = 0; // bit k: lane k
    std::uint32_t solo = 0;  // bit k: lane k
    std::uint32_t swing = 50;   // whole percent
    std::uint32_t humanize = 0; // whole percent

    // Every voice at tune 0, pan 0, decay 1, gain 0; macros 0.5, 0.5, 0, 0.5; no effects, mutes
    // or solos; swing 50, humanize 0. A default-constructed sound is this one.
    static OrvekSound defaultSound();

    // False for a lane of 32 or more (or below 0).
    bool isMuted(int lane) const;
    bool isSoloed(int lane) const;

    // 68 voices, 4 macros and 3 effects, every one finite. Masks, swing and humanize play no part.
    bool isValid() const;

    // Floats compare as values, so a NaN never equals anything.
    bool operator==(const OrvekSound&) const = default;

    // The engine's mix (defined with the engine bridge): the first 68 voices, 4 macros and 3
    // effects in order, zero where the arrays are shorter; nothing is clamped.
    OrvekMix mix() const;
    static OrvekSound fromMix(const OrvekMix& mix);

    // Keys "voices", "macros", "effects", "muted", "solo", "swing", "humanize", all required.
    // Each float is written so that it reads back as the same 32-bit value; a non-finite float
    // throws platform::EncodingError.
    platform::json::Value toJSON() const;
    static OrvekSound fromJSON(const platform::json::Value& value);

private:
    static std::vector<float> defaultVoices();
};

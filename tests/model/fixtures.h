// Helpers shared by the model tests: references, pad settings and a valid document.
#pragma once

#include <cstdint>
#include <string>

#include "model/document.h"

// A reference with a valid digest that names no particular file.
inline OrvekSampleAssetRef assetRef(char digit = 'a', double rate = 48000, std::uint32_t frames = 48000,
                                    std::uint32_t channels = 2) {
    return {std::string(64, digit), rate, frames, channels};
}

inline OrvekSampleSetting padSetting(char digit = 'a') {
    OrvekSampleSetting setting;
    setting.asset = assetRef(digit);
    setting.name = "Pad";
    setting.start = 0.1;
    setting.end = 0.9;
    setting.tune = -2;
    setting.gain = -3;
    setting.pan = 0.25;
    setting.gated = true;
    return setting;
}

// A valid document that uses most fields: distinct rows, lengths, a changed sound, sample rows
// in slot C and two pads.
inline OrvekDocument fullDocument() {
    OrvekDocument document;
    for (std::size_t slot = 0; slot < 4; ++slot) {
        for (std::size_t i = 0; i < 68; ++i) {
            document.patterns[slot].rows[i] = static_cast<std::uint32_t>((slot + 1) * 2654435761u * (i + 1));
        }
    }
    document.patterns[1].length = 32;
    document.patterns[2].length = 64;
    document.patterns[2].sampleRows = std::vector<std::uint32_t>(32, 0);
    (*document.patterns[2].sampleRows)[5] = 0xC0000001u;
    document.sound.voices[3] = -4.5f;
    document.sound.voices[17] = 0.1f;
    document.sound.macros[1] = 0.75f;
    document.sound.effects[2] = 0.3f;
    document.sound.muted = 0b101;
    document.sound.solo = 1u << 16;
    document.sound.swing = 62;
    document.sound.humanize = 35;
    document.kit = 2;
    document.tempo = 133;
    document.slot = 3;
    document.followsHost = true;
    document.samplePads = std::vector<std::optional<OrvekSampleSetting>>(8);
    (*document.samplePads)[0] = padSetting('a');
    (*document.samplePads)[6] = padSetting('b');
    return document;
}

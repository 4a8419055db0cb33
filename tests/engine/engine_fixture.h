// Shared helpers for engine tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "orvek.h"

struct EngineDeleter {
    void operator()(OrvekEngine* engine) const { orvek_destroy(engine); }
};
using EnginePtr = std::unique_ptr<OrvekEngine, EngineDeleter>;

inline EnginePtr makeEngine(double rate = 48000) {
    EnginePtr engine(orvek_create());
    // A failed creation comes back as an empty pointer and skips the prepare call, so a test has
    // to check the result before using the engine.
    if (engine) orvek_prepare(engine.get(), rate);
    return engine;
}

// A row word from 16 step characters: '.' off, '1' on, '2' accent, '3' ghost.
inline uint32_t row(const std::string& steps) {
    uint32_t word = 0;
    // Characters past the sixteenth are ignored, and a shorter text leaves its missing steps off.
    for (size_t s = 0; s < steps.size() && s < 16; ++s) {
        const uint32_t level = steps[s] == '.' ? 0 : static_cast<uint32_t>(steps[s] - '0');
        // Step s fills bits 2s and 2s + 1: "2..1" gives 2 | 1 << 6 = 66.
        word |= level << (2 * s);
    }
    return word;
}

struct Rendered {
    std::vector<float> left, right;
};

inline Rendered render(OrvekEngine* engine, uint32_t frames, const std::vector<OrvekMIDIEvent>& events = {},
                       double beat = 0, double tempo = 120, int32_t transport = 0) {
    // Both channels hold exactly the requested number of frames and start at zero.
    Rendered out{std::vector<float>(frames), std::vector<float>(frames)};
    orvek_render(engine, out.left.data(), out.right.data(), frames, events.data(),
                 static_cast<uint32_t>(events.size()), beat, tempo, transport);
    return out;
}

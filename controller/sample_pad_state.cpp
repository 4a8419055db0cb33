/*
 * Turns a pad's source and play mode into text, and reads a mode back by comparing with that same
 * text, so both directions agree.
 */
#include "controller/sample_pad_state.h"

std::string OrvekSamplePadState::Source::statusText() const {
    switch (kind) {
    case Kind::ready:
        return name;
    case Kind::missing:
        return "Missing sample: " + name;
    case Kind::empty:
        return "Empty";
    case Kind::importing:
        // Leaves the switch for the final return, which gives the importing text.
        break;
    }
    return "Importing…";
}

std::string_view OrvekSamplePadState::rawValue(Mode mode) {
    return mode == Mode::gated ? "Gated" : "One-shot";
}

std::optional<OrvekSamplePadState::Mode> OrvekSamplePadState::modeFromRawValue(std::string_view rawValue) {
    for (const Mode candidate : allModes) {
        if (OrvekSamplePadState::rawValue(candidate) == rawValue) {
            return candidate;
        }
    }
    return std::nullopt;
}

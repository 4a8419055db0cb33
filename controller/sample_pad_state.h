// The values that cross between the controller and the sample editor: the state of one pad as
// the editor draws it, and one edit of a pad's setting as the editor sends it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "storage/native_sample.h"

struct OrvekSamplePadState {
    // What the pad holds; `name` is used by ready and missing only.
    struct Source {
        enum class Kind { ready, missing, empty, importing };
        Kind kind = Kind::empty;
        std::string name;

        static Source ready(std::string name) { return {Kind::ready, std::move(name)}; }
        static Source missing(std::string name) { return {Kind::missing, std::move(name)}; }
        static Source empty() { return {Kind::empty, {}}; }
        static Source importing() { return {Kind::importing, {}}; }

        // The name, "Missing sample: <name>", "Empty" or "Importing…".
        std::string statusText() const;
        bool operator==(const Source&) const = default;
    };

    enum class Mode { oneShot, gated };
    static constexpr std::array<Mode, 2> allModes{Mode::oneShot, Mode::gated};
    // "One-shot" and "Gated".
    static std::string_view rawValue(Mode mode);
    // The mode of a raw value; none for any other text.
    static std::optional<Mode> modeFromRawValue(std::string_view rawValue);

    // One waveform column: the smallest and largest sample value.
    using Peak = OrvekNativeSample::Peak;

    Source source;
    std::optional<std::string> assetIdentity; // the sample's digest
    std::int64_t frameCount = 0;
    double duration = 0; // seconds
    std::vector<Peak> peaks;
    double trimStart = 0;
    double trimEnd = 1;
    bool isReversed = false;
    std::int64_t semitones = 0;
    double gainDB = 0;
    double pan = 0;
    Mode mode = Mode::oneShot;
    bool isPlaying = false;

    bool operator==(const OrvekSamplePadState&) const = default;
};

// One change of a pad's setting. The alternative's index is the tag: 0 trimStart, 1 trimEnd,
// 2 reverse, 3 tune, 4 gainDB, 5 pan, 6 mode.
struct OrvekSamplePadEdit {
    enum Tag : std::size_t { trimStart, trimEnd, reverse, tune, gainDB, pan, mode };
    using Value = std::variant<double, double, bool, std::int64_t, double, double, OrvekSamplePadState::Mode>;

    Value value;

    static OrvekSamplePadEdit setTrimStart(double fraction) { return {Value(std::in_place_index<trimStart>, fraction)}; }
    static OrvekSamplePadEdit setTrimEnd(double fraction) { return {Value(std::in_place_index<trimEnd>, fraction)}; }
    static OrvekSamplePadEdit setReverse(bool on) { return {Value(std::in_place_index<reverse>, on)}; }
    static OrvekSamplePadEdit setTune(std::int64_t semitones) { return {Value(std::in_place_index<tune>, semitones)}; }
    static OrvekSamplePadEdit setGainDB(double dB) { return {Value(std::in_place_index<gainDB>, dB)}; }
    static OrvekSamplePadEdit setPan(double position) { return {Value(std::in_place_index<pan>, position)}; }
    static OrvekSamplePadEdit setMode(OrvekSamplePadState::Mode m) { return {Value(std::in_place_index<mode>, m)}; }

    Tag tag() const noexcept { return static_cast<Tag>(value.index()); }
    bool operator==(const OrvekSamplePadEdit&) const = default;
};

// A live take: every event the engine played during a capture, with the mix, kit and tempo in
// force and the pad settings its pad starts used.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "orvek.h"
#include "model/frozen_sample.h"
#include "model/sample_asset_ref.h"
#include "model/sound.h"
#include "platform/foundation/json_coding.h"
#include "platform/foundation/uuid.h"

class OrvekNativeSample;

// The kinds of recorded events.
enum class OrvekTakeNoteKind : std::uint8_t {
    drum = 0,
    acidNote = 1,
    acidRelease = 2,
    padStart = 3,
    padStop = 4,
};

// Two takes are the same take when their ids are equal; the value itself has no equality.
struct OrvekLiveTake {
    struct Note {
        std::uint32_t frame = 0;
        std::uint32_t gate = 0; // acid note: gate in frames (0 held); pad start: the pad's token
        float velocity = 0;
        std::uint8_t kind = 0;  // an OrvekTakeNoteKind
        std::uint8_t note = 0;  // drum lane, acid MIDI note or pad
        std::uint8_t slide = 0; // acid slide, gated pad start, or hard pad stop

        // Keys "frame", "gate", "velocity", "kind", "note", "slide", all required.
        platform::json::Value toJSON() const;
        static Note fromJSON(const platform::json::Value& value);
    };

    struct Settings {
        std::uint32_t frame = 0; // in force from this frame to the next segment's
        std::uint32_t kit = 0;
        double tempo = 120;
        OrvekSound sound;

        // Keys "frame", "kit", "tempo", "sound", all required.
        platform::json::Value toJSON() const;
        static Settings fromJSON(const platform::json::Value& value);
    };

    static constexpr std::size_t maximumNotes = 32768;
    static constexpr std::size_t maximumSettings = 8192;
    static constexpr std::size_t maximumFrozenSamples = 1024;
    static constexpr std::size_t maximumNameBytes = 400;

    platform::UUID id;
    std::string name;
    std::int64_t version = 1; // 2 exactly when frozen samples are present
    double rate = 48000;
    std::uint32_t frames = 0;
    std::vector<Note> notes;
    std::vector<Settings> settings;
    std::optional<std::vector<OrvekFrozenSample>> frozenSamples;

    // The asset of every frozen sample in order, repeats kept.
    std::vector<OrvekSampleAssetRef> frozenSampleRefs() const;

    // Every rule of a take the engine can play and the files can hold; never throws.
    bool isValid() const;

    // Keys "id" (uppercase), "name", "version", "rate", "frames", "notes", "settings" and, only
    // when present, "frozenSamples". Throws platform::EncodingError for a non-finite number or a
    // name that is not valid UTF-8.
    platform::json::Value toJSON() const;
    // Types and integer ranges only; "frozenSamples" missing or null reads as absent. Throws
    // platform::DecodingError. Does not validate.
    static OrvekLiveTake fromJSON(const platform::json::Value& value);

    // --- Engine (live_take_engine.cpp) ---

    // The engine's finished take with the pad settings of the tokens its pad starts carry, or
    // nothing: no finished take, a pad token missing from `capturedPatches`, or an invalid result.
    static std::optional<OrvekLiveTake> fromEngine(
        OrvekEngine* engine, const std::unordered_map<std::uint32_t, OrvekFrozenSample>& capturedPatches);

    // Hands a valid take to the engine's take player, each frozen sample's pad playing the native
    // sample of its asset from `samples` (silent without one). True when the engine accepted it.
    bool play(OrvekEngine* engine,
              const std::unordered_map<OrvekSampleAssetRef, std::shared_ptr<OrvekNativeSample>>& samples) const;
};

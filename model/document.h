// The project: four pattern slots, the sound, kit, tempo, selected slot, host-follow flag and
// the settings of the eight sample pads.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "orvek.h"
#include "model/grid.h"
#include "model/sample_asset_ref.h"
#include "model/sample_setting.h"
#include "model/sound.h"
#include "platform/foundation/bytes.h"
#include "platform/foundation/json_coding.h"
#include "platform/foundation/property_list.h"

struct OrvekDocument {
    std::vector<OrvekGrid> patterns = std::vector<OrvekGrid>(4); // slots A to D; 4 in a valid document
    OrvekSound sound;
    std::int64_t kit = 0;    // 0 to 2
    std::int64_t tempo = 120; // BPM, 40 to 240
    std::int64_t slot = 0;   // 0 to 3
    bool followsHost = false;
    // Pads 1 to 8 (8 entries when present); an empty entry is an empty pad, an absent array
    // means no pad holds a sample.
    std::optional<std::vector<std::optional<OrvekSampleSetting>>> samplePads;

    // Every rule in order: 4 grids of 68 rows, length 16, 32 or 64 and no or 32 sampleRows; a
    // valid sound; slot 0 to 3, kit 0 to 2, tempo 40 to 240; samplePads absent, or 8 entries
    // whose present settings are valid and whose references pass the reference checks with a
    // maximum of 8. Reads no sample audio.
    bool isValid() const;

    // The asset of every present pad, in pad order, duplicates kept.
    std::vector<OrvekSampleAssetRef> sampleAssetRefs() const;

    // An empty pad differs from a present one; NaN sounds never compare equal.
    bool operator==(const OrvekDocument&) const = default;

    // Keys "patterns", "sound", "kit", "tempo", "slot", "followsHost" and, only when present,
    // "samplePads" (null for an empty pad). Throws platform::EncodingError for a non-finite
    // float or a name that is not valid UTF-8.
    platform::json::Value toJSON() const;
    // "samplePads" missing or null reads as absent; unknown keys are ignored. Throws
    // platform::DecodingError for a missing key, another JSON type or a number the field cannot
    // hold. Does not validate.
    static OrvekDocument fromJSON(const platform::json::Value& value);

    // Compact JSON text of toJSON.
    platform::Bytes encode() const;
    // fromJSON of JSON text; anything but one JSON value is a platform::DecodingError.
    static OrvekDocument fromDecoder(std::span<const std::uint8_t> json);
    static OrvekDocument fromDecoder(std::string_view json);

    // --- Engine bridge (engine_bridge.cpp) ---

    // Writes the workspace and every slot's sample-pad rows into the engine; does nothing at all
    // when the document is invalid or the engine is null.
    void restoreEngine(OrvekEngine* engine) const;
    // Four grids of the workspace's rows and lengths without sampleRows, its mix, kit, tempo,
    // host-follow flag and slot; no sample pads.
    static OrvekDocument fromWorkspace(const OrvekWorkspace& workspace);

    // --- Host saved state (saved_state.cpp) ---

    // The largest "workspace" data a saved state may carry.
    static constexpr std::size_t maximumSavedWorkspaceBytes = 131072;

    // Decodes and validates one "Orvek" entry of the host's saved state: version 3 from the
    // workspace JSON (sample-pad rows and pads dropped), versions 1 and 2 from their lane rows.
    // Nothing for another version, a missing or mistyped key, too much data or an invalid result.
    static std::optional<OrvekDocument> fromSavedState(const platform::plist::Dictionary& entry,
                                                       std::int64_t version);
};

// How a sample pad plays its stored audio.
#pragma once

#include <cstdint>
#include <string>

#include "orvek.h"
#include "platform/foundation/json_coding.h"
#include "model/sample_asset_ref.h"


struct OrvekSampleSetting {
    OrvekSampleAssetRef asset;
    std::string name;  // 1 to 400 UTF-8 bytes
    double start = 0;  // fraction of the audio, 0 <= start < end
    double end = 1;    // fraction of the audio, start < end <= 1
    std::int64_t tune = 0; // semitones, -24 to 24
    double gain = 0;   // dB, -60 to 12
    double pan = 0;    // -1 to 1
    bool reverse = false;
    bool gated = false;

    bool operator==(const OrvekSampleSetting&) const = default;

    bool isValid() const;

    // The engine pad for this valid setting of a valid asset, playing the given engine asset (the
    // native sample's pointer, or null without one). The frame range always holds at least one frame.
    OrvekSamplePad enginePad(std::uint32_t token, OrvekSampleAsset* engineAsset) const;

    // Keys in field order, all required; "asset" is the nested reference.
    platform::json::Value toJSON() const;
    static OrvekSampleSetting fromJSON(const platform::json::Value& value);
};

// A pad setting frozen with the engine pad token under which it sounded in a take.
#pragma once

#include <cstdint>

#include "platform/foundation/json_coding.h"
#include "model/sample_setting.h"

struct OrvekFrozenSample {
    std::uint32_t token = 0; // never 0 in a valid take
    OrvekSampleSetting setting;

    bool operator==(const OrvekFrozenSample&) const = default;

    // Keys "token" and "setting", both required.
    platform::json::Value toJSON() const;
    static OrvekFrozenSample fromJSON(const platform::json::Value& value);
};

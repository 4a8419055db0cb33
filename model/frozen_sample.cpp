/*
 * Converts a frozen pad setting and its token to and from JSON, leaving the nested setting to
 * OrvekSampleSetting and checking neither for validity.
 */
#include "model/frozen_sample.h"

namespace json = platform::json;

json::Value OrvekFrozenSample::toJSON() const {
    json::Value value = json::Value::object();
    value["token"] = token;
    value["setting"] = setting.toJSON();
    return value;
}

OrvekFrozenSample OrvekFrozenSample::fromJSON(const json::Value& value) {
    OrvekFrozenSample frozen;
    frozen.token = json::decodeMember<std::uint32_t>(value, "token");
    frozen.setting = OrvekSampleSetting::fromJSON(json::member(value, "setting"));
    return frozen;
}

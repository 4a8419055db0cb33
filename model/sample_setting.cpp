/*
 * Validates a pad's playback settings, turns them into the record the engine plays and converts
 * them to and from JSON. Reading does not validate, so isValid has to be asked before enginePad is
 * used.
 */
#include "model/sample_setting.h"

#include <algorithm>
#include <cmath>


namespace json = platform::json;

// NaN fails the comparisons, so a non-finite number is rejected. The name is measured in bytes,
// not characters, and the asset reference is not checked here.
bool OrvekSampleSetting::isValid() const {
    return !name.empty() && name.size() <= 400 && end <= 1 && start >= 0 && start < end && tune >= -24 &&
           tune <= 24 && gain >= -60 && gain <= 12 && pan >= -1 && pan <= 1;
}

// The frame count comes from the stored reference, not from engineAsset, which may be null. With a
// count of 0, start and end both stay 0.
OrvekSamplePad OrvekSampleSetting::enginePad(std::uint32_t token, OrvekSampleAsset* engineAsset) const {
    OrvekSamplePad pad{};
    pad.asset = engineAsset;
    pad.token = token;
    const std::uint32_t n = asset.frameCount;
    if (n > 0) {
        // Clamped in floating point first, so that no value outside the frame range is converted.
        const double frames = n;
        // Rounding outwards keeps partly covered frames: of 1000 frames, 0.2504 to 0.5001 gives
        // start 250 and end 501, where end is one past the last frame. The upper limit keeps a
        // start that rounds up to the full count on the last frame.
        const double first = std::clamp(std::floor(start * frames), 0.0, frames - 1);
        pad.start = std::isnan(first) ? 0 : static_cast<std::uint32_t>(first);
        // The lower limit leaves at least one frame when both fractions round to the same one. It
        // never exceeds the upper limit, because start is at most frames - 1.
        const double last = std::clamp(std::ceil(end * frames), pad.start + 1.0, frames);
        // std::clamp passes NaN through, and converting NaN to an integer is undefined, so it
        // falls back to the end of the audio.
        pad.end = std::isnan(last) ? n : static_cast<std::uint32_t>(last);
    }
    pad.tune = static_cast<float>(tune);
    pad.gain = static_cast<float>(gain);
    pad.pan = static_cast<float>(pan);
    pad.reverse = reverse ? 1 : 0;
    pad.gated = gated ? 1 : 0;
    return pad;
}

json::Value OrvekSampleSetting::toJSON() const {
    json::Value value = json::Value::object();
    value["asset"] = asset.toJSON();
    value["name"] = name;
    value["start"] = json::number(start, "start");
    value["end"] = json::number(end, "end");
    value["tune"] = tune;
    value["gain"] = json::number(gain, "gain");
    value["pan"] = json::number(pan, "pan");
    value["reverse"] = reverse;
    value["gated"] = gated;
    return value;
}

OrvekSampleSetting OrvekSampleSetting::fromJSON(const json::Value& value) {
    OrvekSampleSetting setting;
    setting.asset = OrvekSampleAssetRef::fromJSON(json::member(value, "asset"));
    setting.name = json::decodeMember<std::string>(value, "name");
    setting.start = json::decodeMember<double>(value, "start");
    setting.end = json::decodeMember<double>(value, "end");
    setting.tune = json::decodeMember<std::int64_t>(value, "tune");
    setting.gain = json::decodeMember<double>(value, "gain");
    setting.pan = json::decodeMember<double>(value, "pan");
    setting.reverse = json::decodeMember<bool>(value, "reverse");
    setting.gated = json::decodeMember<bool>(value, "gated");
    return setting;
}

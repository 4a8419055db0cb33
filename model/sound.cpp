/*
 * Holds the rules and JSON form of the sound: lists of floats for voices, macros and effects, plus
 * integer words for mute, solo, swing and humanize. Writing sends floats through floatNumber,
 * which picks a short decimal that still restores the same 32-bit value. Reading accepts lists of
 * any length, so isValid has to follow before code relies on their sizes.
 */
#include "model/sound.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace json = platform::json;

namespace {

// The double nearest to the shortest decimal text of the float, when that double narrows back to
// the same float; otherwise the float's exact value. Either way the JSON number reads back as
// the same 32-bit value, and usually in the fewest digits ("0.1" rather than "0.100000001").
json::Value floatNumber(float value, std::string_view key) {
    // Handled first, because the text route below is meant for finite values.
    if (!std::isfinite(value)) {
        return json::number(value, key); // throws
    }
    char text[32];
    // Without a precision, std::to_chars writes the shortest text that reads back as the same
    // float.
    const auto written = std::to_chars(std::begin(text), std::end(text), value);
    double shortest = 0;
    // Going from text to double and then to float rounds twice, which can differ from rounding
    // once, so the result is compared with the original.
    if (written.ec == std::errc() &&
        std::from_chars(text, written.ptr, shortest).ec == std::errc() && static_cast<float>(shortest) == value) {
        return json::number(shortest, key);
    }
    // Widening a float to double is exact, so this fallback loses nothing but may print more
    // digits.
    return json::number(static_cast<double>(value), key);
}

json::Value floats(const std::vector<float>& values, std::string_view key) {
    json::Value array = json::Value::array();
    for (const float value : values) {
        array.push_back(floatNumber(value, key));
    }
    return array;
}

// Takes the object and the key rather than the list itself, so a missing key and a value that is
// not an array are both reported under that key.
std::vector<float> decodeFloats(const json::Value& object, std::string_view key) {
    const json::Value& value = json::member(object, key);
    if (!value.is_array()) {
        json::throwMismatch(key);
    }
    std::vector<float> result;
    result.reserve(value.size());
    for (const json::Value& element : value) {
        result.push_back(json::decode<float>(element, key));
    }
    return result;
}

bool allFinite(const std::vector<float>& values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

} // namespace

// Four values for each of 17 lanes; the third is 1 and the others 0. Lane 0 sets index 2 and lane
// 16 sets index 66.
std::vector<float> OrvekSound::defaultVoices() {
    std::vector<float> voices(68, 0.0f);
    for (std::size_t lane = 0; lane < 17; ++lane) {
        voices[lane * 4 + 2] = 1.0f;
    }
    return voices;
}

// The member defaults are the default sound, so changing them also changes what saved states of
// versions 1 and 2 load with.
OrvekSound OrvekSound::defaultSound() { return OrvekSound{}; }

// Bit n stands for lane n, so 0x20 mutes lane 5. The range test comes first because shifting a
// 32-bit word by a negative count or by 32 and more is undefined; such lanes read as not muted.
bool OrvekSound::isMuted(int lane) const { return lane >= 0 && lane < 32 && ((muted >> lane) & 1u) != 0; }

bool OrvekSound::isSoloed(int lane) const { return lane >= 0 && lane < 32 && ((solo >> lane) & 1u) != 0; }

// Finite values matter because toJSON throws on the others. The four integer words are not limited
// here.
bool OrvekSound::isValid() const {
    return voices.size() == 68 && macros.size() == 4 && effects.size() == 3 && allFinite(voices) &&
           allFinite(macros) && allFinite(effects);
}

json::Value OrvekSound::toJSON() const {
    json::Value value = json::Value::object();
    value["voices"] = floats(voices, "voices");
    value["macros"] = floats(macros, "macros");
    value["effects"] = floats(effects, "effects");
    value["muted"] = muted;
    value["solo"] = solo;
    value["swing"] = swing;
    value["humanize"] = humanize;
    return value;
}

OrvekSound OrvekSound::fromJSON(const json::Value& value) {
    OrvekSound sound;
    sound.voices = decodeFloats(value, "voices");
    sound.macros = decodeFloats(value, "macros");
    sound.effects = decodeFloats(value, "effects");
    sound.muted = json::decodeMember<std::uint32_t>(value, "muted");
    sound.solo = json::decodeMember<std::uint32_t>(value, "solo");
    sound.swing = json::decodeMember<std::uint32_t>(value, "swing");
    sound.humanize = json::decodeMember<std::uint32_t>(value, "humanize");
    return sound;
}

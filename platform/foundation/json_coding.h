// Strict JSON coding on nlohmann's ordered values (keys stay in the order they were written).
// Decoding takes a value only when the field's type holds it exactly: no fraction or negative
// number becomes an unsigned field, no number beyond the type's range is narrowed, and a
// missing key or a value of another JSON type fails.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "platform/foundation/error.h"

namespace platform {

class DecodingError : public Error {
public:
    using Error::Error;
};

class EncodingError : public Error {
public:
    using Error::Error;
};

namespace json {

using Value = nlohmann::ordered_json;

// Parses text; anything but one well-formed JSON value (valid UTF-8) is a DecodingError.
Value parse(std::string_view text);

// Compact text of a value; a string that is not valid UTF-8 is an EncodingError.
std::string serialize(const Value& value);

[[noreturn]] void throwMissing(std::string_view key);
[[noreturn]] void throwMismatch(std::string_view key);

// The value under `key` of an object; `key` also names the value in errors.
const Value& member(const Value& object, std::string_view key);

// A JSON number for a finite double; a NaN or infinity is an EncodingError.
Value number(double value, std::string_view key);

template <class T>
T decode(const Value& value, std::string_view key) {
    if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean()) {
            throwMismatch(key);
        }
        return value.get<bool>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string()) {
            throwMismatch(key);
        }
        return value.get<std::string>();
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!value.is_number()) {
            throwMismatch(key);
        }
        const double number = value.get<double>();
        if constexpr (std::is_same_v<T, float>) {
            // Beyond the float range once rounded: the shortest text of the largest float reads a
            // little above it and still rounds to it.
            if (!std::isfinite(static_cast<float>(number))) {
                throwMismatch(key);
            }
        }
        return static_cast<T>(number);
    } else {
        static_assert(std::is_integral_v<T>, "decode: unsupported type");
        using Limits = std::numeric_limits<T>;
        if (value.is_number_unsigned()) {
            const auto number = value.get<std::uint64_t>();
            if (number > static_cast<std::uint64_t>(Limits::max())) {
                throwMismatch(key);
            }
            return static_cast<T>(number);
        }
        if (value.is_number_integer()) {
            const auto number = value.get<std::int64_t>();
            if (number < 0 ? (!Limits::is_signed || number < static_cast<std::int64_t>(Limits::min()))
                           : static_cast<std::uint64_t>(number) > static_cast<std::uint64_t>(Limits::max())) {
                throwMismatch(key);
            }
            return static_cast<T>(number);
        }
        if (value.is_number_float()) {
            // A whole number written with a fraction part or an exponent, such as 3.0 or 1e3.
            const double number = value.get<double>();
            const double low = static_cast<double>(Limits::min());
            const double high = std::ldexp(1.0, Limits::digits); // one past the maximum
            if (!(number == std::trunc(number) && number >= low && number < high)) {
                throwMismatch(key);
            }
            return static_cast<T>(number);
        }
        throwMismatch(key);
    }
}

template <class T>
T decodeMember(const Value& object, std::string_view key) {
    return decode<T>(member(object, key), key);
}

} // namespace json
} // namespace platform

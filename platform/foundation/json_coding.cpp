/*
 * Turns nlohmann's parse and write failures into DecodingError and EncodingError, and holds the
 * lookups and error texts that the decode templates share.
 */
#include "platform/foundation/json_coding.h"

namespace platform::json {

Value parse(std::string_view text) {
    // With exceptions turned off, a syntax error yields a discarded value instead.
    Value value = Value::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) {
        throw DecodingError("The data could not be read because it is not valid JSON.");
    }
    return value;
}

std::string serialize(const Value& value) {
    try {
        // dump throws on invalid UTF-8 with its default error handling.
        return value.dump();
    } catch (const nlohmann::json::exception&) {
        throw EncodingError("The data could not be written because it holds text that is not valid UTF-8.");
    }
}

void throwMissing(std::string_view key) {
    throw DecodingError("The data could not be read because the key \"" + std::string(key) + "\" is missing.");
}

void throwMismatch(std::string_view key) {
    throw DecodingError("The data could not be read because the value of \"" + std::string(key) +
                        "\" is not of the expected type or range.");
}

const Value& member(const Value& object, std::string_view key) {
    // A non-object has no members to look up, so it is reported as a mismatch under the key
    // sought.
    if (!object.is_object()) {
        throwMismatch(key);
    }
    const auto found = object.find(key);
    if (found == object.end()) {
        throwMissing(key);
    }
    return *found;
}

Value number(double value, std::string_view key) {
    // The library would write a NaN or infinity as null, losing the value silently.
    if (!std::isfinite(value)) {
        throw EncodingError("The value of \"" + std::string(key) + "\" cannot be written as JSON because it is not finite.");
    }
    return Value(value);
}

} // namespace platform::json

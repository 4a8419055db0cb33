/*
 * Wraps libuuid to generate, parse and print UUIDs, and hashes them for the standard unordered
 * containers.
 */
#include "platform/foundation/uuid.h"

#include <cstring>

#include <uuid/uuid.h>

namespace platform {

UUID UUID::random() {
    UUID uuid;
    uuid_generate_random(uuid.bytes.data());
    return uuid;
}

std::optional<UUID> UUID::parse(std::string_view text) {
    if (text.size() != 36) {
        return std::nullopt;
    }
    // uuid_parse expects a terminating NUL, which a string_view need not have, so the 36
    // characters are copied and terminated.
    char terminated[37];
    std::memcpy(terminated, text.data(), 36);
    terminated[36] = '\0';
    UUID uuid;
    if (uuid_parse(terminated, uuid.bytes.data()) != 0) {
        return std::nullopt;
    }
    return uuid;
}

std::string UUID::uppercaseString() const {
    char text[37];
    uuid_unparse_upper(bytes.data(), text);
    return std::string(text, 36);
}

} // namespace platform

std::size_t std::hash<platform::UUID>::operator()(const platform::UUID& uuid) const noexcept {
    std::size_t value = 0;
    for (const std::uint8_t byte : uuid.bytes) {
        // The multiplication makes byte order count; overflow simply wraps, as the type is
        // unsigned.
        value = value * 131 + byte;
    }
    return value;
}

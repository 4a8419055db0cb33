// Universally unique identifiers: random ones, and their standard 8-4-4-4-12 text.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct UUID {
    std::array<std::uint8_t, 16> bytes{};

    // A new random (version 4) identifier.
    static UUID random();

    // 36 characters, hexadecimal digits in either case with hyphens after digits 8, 12, 16 and 20;
    // nothing for any other text.
    static std::optional<UUID> parse(std::string_view text);

    // The standard text with uppercase digits.
    std::string uppercaseString() const;

    auto operator<=>(const UUID&) const = default;
};

} // namespace platform

template <>
struct std::hash<platform::UUID> {
    std::size_t operator()(const platform::UUID& uuid) const noexcept;
};

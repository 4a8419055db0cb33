// SHA-256 digests.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> bytes);

// The digest as 64 lowercase hexadecimal characters, high nibble first.
std::string sha256Hex(std::span<const std::uint8_t> bytes);

} // namespace platform

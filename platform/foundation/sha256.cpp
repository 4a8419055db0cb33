/*
 * Computes SHA-256 digests in one call to OpenSSL's EVP interface and spells them out as
 * hexadecimal text.
 */
#include "platform/foundation/sha256.h"

#include <new>

#include <openssl/evp.h>

namespace platform {

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    // Only fails when OpenSSL cannot allocate its context.
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size()) {
        throw std::bad_alloc();
    }
    return digest;
}

std::string sha256Hex(std::span<const std::uint8_t> bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    const auto digest = sha256(bytes);
    std::string text;
    // Two characters per byte, 64 for the 32-byte digest, so the appends below need no
    // reallocation.
    text.reserve(2 * digest.size());
    for (const std::uint8_t byte : digest) {
        // Byte A7 gives 'a' from its high four bits, then '7'.
        text.push_back(hex[byte >> 4]);
        text.push_back(hex[byte & 0xF]);
    }
    return text;
}

} // namespace platform

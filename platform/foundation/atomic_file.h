// Atomic file writes: readers see the old file or the new one, never a part.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace platform {

// Writes the bytes to a new temporary file in the same folder, flushes it to disk and renames
// it over `path`, replacing whatever is there (a symbolic link is replaced, not followed).
// The folder must exist. Throws PosixError; the temporary file is removed on failure.
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

} // namespace platform

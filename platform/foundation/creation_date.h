// The creation (birth) time of a file, where the file system records one.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

namespace platform {

using Date = std::chrono::system_clock::time_point;

// A date before every real one.
inline constexpr Date distantPast = Date::min();

// Nothing when the file cannot be examined or its file system keeps no creation time. A symbolic
// link is examined itself, not followed.
std::optional<Date> creationDate(const std::filesystem::path& path);

} // namespace platform

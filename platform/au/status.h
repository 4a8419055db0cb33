// Result codes of audio unit calls, and the error the audio unit layer throws.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/foundation/error.h"

namespace platform::au {

// 0 is success; every failure is negative.
using Status = std::int32_t;

namespace status {
inline constexpr Status ok = 0;
inline constexpr Status invalidParameter = -50;
inline constexpr Status uninitialized = -10867;
inline constexpr Status formatNotSupported = -10868;
inline constexpr Status tooManyFramesToProcess = -10874;
inline constexpr Status invalidElement = -10877;
inline constexpr Status cannotDoInCurrentContext = -10863;
} // namespace status

// A failed audio unit call, with its status code.
class Error : public platform::Error {
public:
    Error(Status code, std::string description) : platform::Error(std::move(description)), code_(code) {}

    Status code() const noexcept { return code_; }

private:
    Status code_;
};

} // namespace platform::au

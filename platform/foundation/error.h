// The one base class of every error the system throws above the engine.
#pragma once

#include <exception>
#include <string>

namespace platform {

// Carries the user-facing description; what() returns the same text.
class Error : public std::exception {
public:
    explicit Error(std::string description) : description_(std::move(description)) {}

    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    std::string description_;
};

} // namespace platform

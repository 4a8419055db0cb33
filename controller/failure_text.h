// The user-facing text of a failure, for audioError.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "platform/foundation/error.h"

// The description of a platform error, the message of any other exception, or `fallback`.
inline std::string failureText(const std::exception_ptr& failure, std::string_view fallback) {
    try {
        std::rethrow_exception(failure);
    } catch (const platform::Error& error) {
        return error.description();
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
    }
    return std::string(fallback);
}

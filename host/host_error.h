// Errors the host programs report to the user: one line of text, exit status 1.
#pragma once

#include <string>

#include "platform/foundation/error.h"

namespace orvek::host {

// A failure while doing the work: an unreadable file, a failed write, a refused call.
class HostError : public platform::Error {
public:
    using platform::Error::Error;
};

// A command line that cannot be run as given.
class UsageError : public HostError {
public:
    using HostError::HostError;
};

} // namespace orvek::host

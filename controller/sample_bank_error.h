// The controller's own errors of the sample bank, in the domain "Orvek".
#pragma once

#include <string_view>

#include "platform/foundation/error.h"

class OrvekSampleBankError : public platform::Error {
public:
    static constexpr std::string_view domain = "Orvek";

    // Code 1: a capture would keep more than 1024 pad settings.
    static OrvekSampleBankError tooManyCapturedSettings() {
        return {1, "Save the current take before making more sample edits."};
    }
    // Code 2: the engine refused the bank.
    static OrvekSampleBankError bankRefused() { return {2, "Let the current samples finish playing, then try again."}; }

    int code() const noexcept { return code_; }

private:
    OrvekSampleBankError(int code, const char* description) : Error(description), code_(code) {}
    int code_;
};

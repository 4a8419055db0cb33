// Checks of sample asset references against the bank's limits; they read no files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "model/sample_asset_ref.h"

struct OrvekSampleAssetChecks {
    static constexpr std::size_t maximumReferences = 256;
    static constexpr std::uint64_t maximumBytes = 50'331'648; // decoded audio of one list

    enum class Fault { invalidReference, projectBudgetExceeded, tooManyPads };

    struct Result {
        std::optional<Fault> fault; // the first failure, or nothing
        std::uint64_t bytes = 0;    // decoded bytes of the distinct digests, when no fault
    };

    // A digest of 64 lowercase hexadecimal characters, a rate of 8000 to 192000, a channel count
    // of 1 or 2 and 1 to 30 seconds of frames.
    static bool isValidReference(const OrvekSampleAssetRef& reference);

    // The list in order: tooManyPads for more entries than min(maximum, 256), invalidReference
    // for a bad reference or a digest repeated with another format, projectBudgetExceeded
    // above 48 MiB of distinct audio.
    static Result checkReferences(std::span<const OrvekSampleAssetRef> references, std::size_t maximum);
};

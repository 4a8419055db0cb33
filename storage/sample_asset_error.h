// The error of every sample operation: one of nine cases, each with its user-facing text.
#pragma once

#include <string_view>

#include "platform/foundation/error.h"

// Callers can catch it as platform::Error for its text, or by this type to branch on errorCase().
class OrvekSampleAssetError : public platform::Error {
public:
    enum class Case {
        invalidReference,
        missingAsset,
        corruptAsset,
        unsupportedAudio,
        emptyAudio,
        sampleTooLong,
        invalidSlice,
        projectBudgetExceeded,
        tooManyPads,
    };

    // Explicit, so a bare Case does not silently turn into an error object.
    explicit OrvekSampleAssetError(Case errorCase);

    using platform::Error::description;

    Case errorCase() const noexcept { return case_; }

    // Gives the text of a case without building an error. It would hide the base class's
    // description, which the using declaration above keeps reachable.
    static std::string_view description(Case errorCase) noexcept;

    // These factories return the error by value and do not throw it; the caller writes the throw.
    static OrvekSampleAssetError invalidReference() { return OrvekSampleAssetError(Case::invalidReference); }
    static OrvekSampleAssetError missingAsset() { return OrvekSampleAssetError(Case::missingAsset); }
    static OrvekSampleAssetError corruptAsset() { return OrvekSampleAssetError(Case::corruptAsset); }
    static OrvekSampleAssetError unsupportedAudio() { return OrvekSampleAssetError(Case::unsupportedAudio); }
    static OrvekSampleAssetError emptyAudio() { return OrvekSampleAssetError(Case::emptyAudio); }
    static OrvekSampleAssetError sampleTooLong() { return OrvekSampleAssetError(Case::sampleTooLong); }
    static OrvekSampleAssetError invalidSlice() { return OrvekSampleAssetError(Case::invalidSlice); }
    static OrvekSampleAssetError projectBudgetExceeded() { return OrvekSampleAssetError(Case::projectBudgetExceeded); }
    static OrvekSampleAssetError tooManyPads() { return OrvekSampleAssetError(Case::tooManyPads); }

private:
    // Kept beside the base's text so that code can tell cases apart without comparing sentences.
    Case case_;
};

/*
 * Maps each error case to a fixed sentence and hands a copy to the base error when an error is
 * built.
 */
#include "storage/sample_asset_error.h"

#include <string>

// The text is needed before case_ is initialised, which works because description is static and
// reads only its argument.
OrvekSampleAssetError::OrvekSampleAssetError(Case errorCase)
    : platform::Error(std::string(description(errorCase))), case_(errorCase) {}

std::string_view OrvekSampleAssetError::description(Case errorCase) noexcept {
    switch (errorCase) {
    case Case::invalidReference:
        return "The Orvek sample reference is invalid.";
    case Case::missingAsset:
        return "This sample is missing. Relink it or open a portable project containing the audio.";
    case Case::corruptAsset:
        return "The saved sample is damaged or does not match the project.";
    case Case::unsupportedAudio:
        return "Use a decodable mono or stereo WAV, AIFF, CAF, or M4A audio file.";
    case Case::emptyAudio:
        return "This audio file is empty.";
    case Case::sampleTooLong:
        return "Each Orvek sample can be up to 30 seconds long.";
    case Case::invalidSlice:
        return "Choose a slice within the file, up to 30 seconds long.";
    case Case::projectBudgetExceeded:
        return "The Samples bank is full. Use shorter files or replace a pad to free up audio memory.";
    case Case::tooManyPads:
        // Leaves the switch for the final return, which also gives every path a result should a
        // value match no case.
        break;
    }
    return "The Samples bank supports up to eight pads.";
}

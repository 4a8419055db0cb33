/*
 * Pins the message of each listed sample asset error and checks that errorCase(), description()
 * and what() agree, also after the error is thrown and caught through its base class.
 */
#include "storage/sample_asset_error.h"

#include <gtest/gtest.h>

namespace {

using Case = OrvekSampleAssetError::Case;

TEST(OrvekSampleAssetError, EachCaseCarriesItsUserFacingText) {
    // The wording is compared in full, so a change to a message has to be made here as well.
    const std::pair<Case, const char*> cases[] = {
        {Case::invalidReference, "The Orvek sample reference is invalid."},
        {Case::missingAsset, "This sample is missing. Relink it or open a portable project containing the audio."},
        {Case::corruptAsset, "The saved sample is damaged or does not match the project."},
        {Case::unsupportedAudio, "Use a decodable mono or stereo WAV, AIFF, CAF, or M4A audio file."},
        {Case::emptyAudio, "This audio file is empty."},
        {Case::sampleTooLong, "Each Orvek sample can be up to 30 seconds long."},
        {Case::invalidSlice, "Choose a slice within the file, up to 30 seconds long."},
        {Case::projectBudgetExceeded,
         "The Samples bank is full. Use shorter files or replace a pad to free up audio memory."},
        {Case::tooManyPads, "The Samples bank supports up to eight pads."},
    };
    for (const auto& [errorCase, text] : cases) {
        const OrvekSampleAssetError error(errorCase);
        EXPECT_EQ(error.errorCase(), errorCase);
        EXPECT_EQ(error.description(), text);
        // what() returns a C string, so the characters are compared and not the pointers.
        EXPECT_STREQ(error.what(), text);
        // Caught through the common base, the text is the same.
        try {
            // Catching by reference keeps the derived object whole, so description() must still
            // give this case's text.
            throw error;
        } catch (const platform::Error& caught) {
            EXPECT_EQ(caught.description(), text);
        }
    }
    // The named factories have to produce the same cases as the constructor.
    EXPECT_EQ(OrvekSampleAssetError::tooManyPads().errorCase(), Case::tooManyPads);
    EXPECT_EQ(OrvekSampleAssetError::missingAsset().errorCase(), Case::missingAsset);
}

} // namespace

// The folder of sample PCM files, each named by its digest: loading with verification,
// writing without duplicates, and the checks of references against the bank's budgets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/foundation/bytes.h"
#include "storage/decoded_audio.h"
#include "storage/sample_asset_error.h"
#include "model/sample_asset_checks.h"
#include "model/sample_asset_ref.h"

struct OrvekSampleAssetStore {
    static constexpr std::size_t maximumPads = 8;
    static constexpr std::size_t maximumReferences = OrvekSampleAssetChecks::maximumReferences;
    static constexpr std::uint64_t maximumBytes = OrvekSampleAssetChecks::maximumBytes;
    static constexpr std::string_view fileExtension = "orvekpcm";

    // The folder holding the files; must be an absolute path.
    std::filesystem::path root;

    // 64 lowercase hexadecimal characters of the SHA-256 of the bytes.
    static std::string digest(std::span<const std::uint8_t> bytes);

    // Throws invalidReference unless the digest is 64 lowercase hexadecimal characters, the rate
    // 8000 to 192000, the channel count 1 or 2 and the frame count 1 to 30 seconds.
    static void validateReference(const OrvekSampleAssetRef& reference);

    // Checks a list in order and returns the decoded bytes of its distinct digests. Throws
    // tooManyPads for more entries than min(maximum, 256), invalidReference for a bad reference or
    // a digest repeated with another format, projectBudgetExceeded above 48 MiB.
    static std::uint64_t validateReferences(std::span<const OrvekSampleAssetRef> references, std::size_t maximum);

    // Throws corruptAsset unless the bytes are the reference's sample PCM file, every sample
    // finite with a magnitude of at most 4.
    static void verify(std::span<const std::uint8_t> bytes, const OrvekSampleAssetRef& reference);

    // Where the reference's file lives: root / "<digest>.orvekpcm".
    std::filesystem::path path(const OrvekSampleAssetRef& reference) const;

    // The verified contents of the reference's file. Throws OrvekSampleAssetError
    // (missingAsset when absent, corruptAsset when not a plain file that verifies) or PosixError.
    platform::Bytes load(const OrvekSampleAssetRef& reference) const;

    // Stores the bytes as the reference's file, atomically, unless an identical valid file is
    // already there. Throws invalidReference or PosixError. Does not verify the bytes.
    void write(std::span<const std::uint8_t> bytes, const OrvekSampleAssetRef& reference) const;

    // Audio import (sample_import.cpp). Run on a background task: decoding checks the task for
    // cancellation before each chunk and throws platform::runtime::Cancelled.

    // The accepted file, or the slice of it, as 32-bit floats at its own rate. Throws
    // OrvekSampleAssetError (unsupportedAudio, emptyAudio, sampleTooLong, projectBudgetExceeded,
    // invalidSlice).
    static OrvekDecodedAudio decode(const std::filesystem::path& file, const std::optional<OrvekAudioSlice>& slice);

    // Decodes and stores the audio as a sample PCM file and returns its reference; nothing is
    // written when a check fails. `otherPads` are the references of the bank's other pads.
    OrvekSampleAssetRef importSample(const std::filesystem::path& file, const std::optional<OrvekAudioSlice>& slice,
                                     std::span<const OrvekSampleAssetRef> otherPads) const;

    // The slice [first, end) as a 16-bit WAV file with 2 ms fades. Throws what decode throws.
    static platform::Bytes renderSliceWAV(const std::filesystem::path& file, std::int64_t first, std::int64_t end);
};

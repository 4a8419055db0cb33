// The portable package: a project or a take together with the sample PCM files it refers to,
// stored as a binary property list {"version": 1, "kind", "body", "assets": digest -> file bytes}.
//
//   platform::Bytes file = OrvekSamplePackage::encodePackage(OrvekSamplePackage::takeKind, midi, refs, store);
//   OrvekSamplePackage package = OrvekSamplePackage::decodePackage(file, OrvekSamplePackage::takeKind);
//   OrvekNativeSampleTable samples = OrvekSamplePackage::loadNativeSamples(refs, store, &package);
//
// All four operations are synchronous and meant for background tasks; they share nothing but the
// store's folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "model/sample_asset_ref.h"
#include "platform/foundation/bytes.h"
#include "storage/native_sample.h"
#include "storage/sample_asset_store.h"

// Native samples by the reference of their audio.
using OrvekNativeSampleTable = std::unordered_map<OrvekSampleAssetRef, std::shared_ptr<OrvekNativeSample>>;

struct OrvekSamplePackage {
    static constexpr std::int64_t currentVersion = 1;
    static constexpr std::string_view projectKind = "project";
    static constexpr std::string_view takeKind = "take";

    static constexpr std::uint64_t maximumFileBytes = 67'108'864; // 64 MiB
    static constexpr std::uint64_t maximumBodyBytes = 12'582'912; // 12 MiB
    static constexpr std::size_t maximumAssets = 256;

    std::int64_t version = currentVersion;
    std::string kind;
    platform::Bytes body; // the project's document JSON, or the take's MIDI file
    std::map<std::string, platform::Bytes> assets; // digest -> the complete sample PCM file

    bool operator==(const OrvekSamplePackage&) const = default;

    // The package file of the body and the stored audio of the distinct references. All or
    // nothing: throws the reference check's OrvekSampleAssetError (at most 256 distinct
    // references within the bank's budget), the store's load errors (missingAsset, corruptAsset,
    // PosixError), or FileError fileWriteOutOfSpace when the result exceeds 64 MiB.
    static platform::Bytes encodePackage(std::string_view kind, std::span<const std::uint8_t> body,
                                         std::span<const OrvekSampleAssetRef> references,
                                         const OrvekSampleAssetStore& store);

    // The file's bytes, read in one go. Throws PosixError when it cannot be opened or read, or
    // FileError fileReadTooLarge above 64 MiB.
    static platform::Bytes readFile(const std::filesystem::path& url);

    // A package of the expected kind, binary or XML. Throws FileError fileReadTooLarge above
    // 64 MiB; PropertyListError for bytes that are no property list; platform::DecodingError for
    // a missing key or a value of another type; FileError fileReadCorruptFile for a version other
    // than 1, another kind, more than 256 assets or a body above 12 MiB. Unknown keys are ignored;
    // the assets are not examined.
    static OrvekSamplePackage decodePackage(std::span<const std::uint8_t> bytes, std::string_view expectedKind);

    // The package as a binary property list, without checking its limits.
    platform::Bytes encode() const;

    // Native samples of the distinct references. With a package each one's audio comes from the
    // package only: it is verified, written into the store, then loaded back from there; without
    // one it is loaded from the store. A reference whose audio is absent, damaged, unwritable or
    // refused by the engine is left out; throws only the check of the reference list.
    static OrvekNativeSampleTable loadNativeSamples(std::span<const OrvekSampleAssetRef> references,
                                                    const OrvekSampleAssetStore& store,
                                                    const OrvekSamplePackage* package = nullptr);
};

// libFuzzer target: package decoding and restoring. Any input may be refused with a property-list,
// decoding or file error; nothing may crash. An accepted package must keep its limits and encode
// to a file that decodes to the same package, and restoring its assets may only yield samples
// whose audio the package holds under a matching digest.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/foundation/error.h"
#include "storage/sample_package.h"

namespace {

// A store in a fresh folder, removed when the fuzzer exits.
struct FuzzStore {
    OrvekSampleAssetStore store;
    FuzzStore() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvek-package-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        store.root = std::filesystem::path(pattern) / "Sample Assets";
    }
    ~FuzzStore() {
        std::error_code ignored;
        std::filesystem::remove_all(store.root.parent_path(), ignored);
    }
};

const OrvekSampleAssetStore& fuzzStore() {
    static FuzzStore shared;
    return shared.store;
}

template <class Word>
Word littleEndian(const std::uint8_t* bytes) {
    Word word = 0;
    for (std::size_t i = 0; i < sizeof(Word); ++i) {
        word |= static_cast<Word>(bytes[i]) << (8 * i);
    }
    return word;
}

// The reference each asset's header claims, named by the asset's key.
std::vector<OrvekSampleAssetRef> claimedReferences(const OrvekSamplePackage& package) {
    std::vector<OrvekSampleAssetRef> references;
    for (const auto& [digest, bytes] : package.assets) {
        if (bytes.size() < 24) {
            continue;
        }
        const double rate = std::bit_cast<double>(littleEndian<std::uint64_t>(bytes.data() + 8));
        references.push_back(
            {digest, rate, littleEndian<std::uint32_t>(bytes.data() + 16), littleEndian<std::uint32_t>(bytes.data() + 20)});
    }
    return references;
}

void checkRestore(const OrvekSamplePackage& package) {
    const std::vector<OrvekSampleAssetRef> references = claimedReferences(package);
    OrvekNativeSampleTable table;
    try {
        table = OrvekSamplePackage::loadNativeSamples(references, fuzzStore(), &package);
    } catch (const OrvekSampleAssetError&) {
        return; // the list itself is refused
    }
    for (const auto& [reference, sample] : table) {
        const auto found = package.assets.find(reference.digest);
        if (sample == nullptr || found == package.assets.end()) {
            __builtin_trap();
        }
        try {
            OrvekSampleAssetStore::verify(found->second, reference);
        } catch (const OrvekSampleAssetError&) {
            __builtin_trap();
        }
    }
}

void checkKind(std::span<const std::uint8_t> bytes, std::string_view kind) {
    OrvekSamplePackage package;
    try {
        package = OrvekSamplePackage::decodePackage(bytes, kind);
    } catch (const platform::Error&) {
        return;
    }
    if (package.version != 1 || package.kind != kind || package.body.size() > OrvekSamplePackage::maximumBodyBytes ||
        package.assets.size() > OrvekSamplePackage::maximumAssets) {
        __builtin_trap();
    }
    if (!(OrvekSamplePackage::decodePackage(package.encode(), kind) == package)) {
        __builtin_trap();
    }
    checkRestore(package);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span bytes(data, size);
    checkKind(bytes, OrvekSamplePackage::projectKind);
    checkKind(bytes, OrvekSamplePackage::takeKind);
    return 0;
}

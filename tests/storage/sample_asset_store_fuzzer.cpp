// libFuzzer target: loading a sample PCM file from the asset store, as a project's reference
// finds it, into an engine sample. Any file may be refused with a sample asset error; nothing
// may crash, and a file that loads gives exactly the channels its reference names.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <vector>

#include <unistd.h>

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/error.h"
#include "storage/native_sample.h"
#include "storage/sample_asset_store.h"
#include "storage/sample_pcm.h"

namespace {

// A scratch store folder for the whole run, removed at exit.
struct ScratchStore {
    OrvekSampleAssetStore store;
    ScratchStore() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvek-fuzz-store-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) __builtin_trap();
        store.root = pattern;
    }
    ~ScratchStore() {
        std::error_code ignored;
        std::filesystem::remove_all(store.root, ignored);
    }
};

const OrvekSampleAssetStore& store() {
    static const ScratchStore scratch;
    return scratch.store;
}

template <class Word>
Word littleEndian(std::span<const std::uint8_t> bytes, std::size_t at) {
    Word word = 0;
    for (std::size_t i = 0; i < sizeof(Word) && at + i < bytes.size(); ++i) word |= Word{bytes[at + i]} << (8 * i);
    return word;
}

} // namespace

// The first byte chooses the reference: the one the header claims, or one with damaged fields.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    const std::span<const std::uint8_t> file(data + 1, size - 1);
    OrvekSampleAssetRef reference{OrvekSampleAssetStore::digest(file),
                                  std::bit_cast<double>(littleEndian<std::uint64_t>(file, 8)),
                                  littleEndian<std::uint32_t>(file, 16), littleEndian<std::uint32_t>(file, 20)};
    if (mode & 1) reference.frameCount ^= mode >> 4;
    if (mode & 2) reference.channelCount = 3 - reference.channelCount;
    if (mode & 4) reference.digest[mode % 64] = 'g';
    try {
        OrvekSampleAssetStore::validateReference(reference);
        platform::writeFileAtomically(store().path(reference), file);
        const platform::Bytes loaded = store().load(reference);
        if (loaded.size() != file.size() || std::memcmp(loaded.data(), file.data(), file.size()) != 0) __builtin_trap();
        OrvekSamplePCM pcm{reference, OrvekSamplePCM::channel(loaded, reference.frameCount, 0), std::nullopt};
        if (reference.channelCount == 2) pcm.right = OrvekSamplePCM::channel(loaded, reference.frameCount, 1);
        if (OrvekSamplePCM::fileBytes(reference.sampleRate, pcm.left, pcm.right.value_or(std::vector<float>{})) != loaded) {
            __builtin_trap();
        }
        const OrvekNativeSample native(pcm);
        if (OrvekNativeSample::computePeaks(pcm).size() > OrvekNativeSample::maximumPeaks) __builtin_trap();
    } catch (const OrvekSampleAssetError&) {
    }
    std::error_code ignored;
    std::filesystem::remove(store().path(reference), ignored);
    return 0;
}

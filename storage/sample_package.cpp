/*
 * Packs a document and the sample files it refers to into one property list, and unpacks such a
 * list again. Writing reduces the references to distinct ones, checks them as a list, loads each
 * file from the store and encodes the result. Reading takes three separate steps: readFile fetches
 * the bytes, decodePackage checks the structure and the limits, and loadNativeSamples moves the
 * audio through the store into native samples. Decoding does not look inside the assets; their
 * contents are verified only when loadNativeSamples restores them. Packing fails as a whole,
 * whereas restoring skips the samples that fail.
 */
#include "storage/sample_package.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <unordered_set>
#include <vector>

#include <fcntl.h>

#include "platform/foundation/file_error.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json_coding.h"
#include "platform/foundation/property_list.h"
#include "storage/sample_pcm.h"

namespace {

namespace plist = platform::plist;

// Keeps the first occurrence of each reference in the order given, so A, B, A becomes A, B. Two
// references that share a digest but differ otherwise both stay, and validateReferences then
// rejects the list.
std::vector<OrvekSampleAssetRef> distinct(std::span<const OrvekSampleAssetRef> references) {
    std::vector<OrvekSampleAssetRef> result;
    std::unordered_set<OrvekSampleAssetRef> seen;
    for (const OrvekSampleAssetRef& reference : references) {
        if (seen.insert(reference).second) {
            result.push_back(reference);
        }
    }
    return result;
}

// Tells an absent key from a value of the wrong type: this throws for the former, and the callers
// test the converted value for the latter. The result refers into `dictionary`, which must outlive
// it.
const plist::Value& requiredMember(const plist::Dictionary& dictionary, std::string_view key) {
    const plist::Value* value = dictionary.find(key);
    if (value == nullptr) {
        platform::json::throwMissing(key);
    }
    return *value;
}

[[noreturn]] void throwMismatch(std::string_view key) { platform::json::throwMismatch(key); }

// The audio of one reference: verified package bytes go into the store first, then the store's
// file becomes a native sample. Throws whatever fails on the way.
std::shared_ptr<OrvekNativeSample> restore(const OrvekSampleAssetRef& reference, const OrvekSampleAssetStore& store,
                                           const OrvekSamplePackage* package) {
    // With a package the store is no fallback: a digest absent from the package throws even if the
    // store holds that file.
    if (package != nullptr) {
        const auto found = package->assets.find(reference.digest);
        if (found == package->assets.end()) {
            throw OrvekSampleAssetError::missingAsset();
        }
        // The reference's own fields are checked before they are used to verify the bytes and to
        // name the file. write does not verify what it stores, so verify has to come first.
        OrvekSampleAssetStore::validateReferences(std::span(&reference, 1), OrvekSampleAssetStore::maximumPads);
        OrvekSampleAssetStore::verify(found->second, reference);
        store.write(found->second, reference);
    }
    // Both routes meet here, so audio from a package is also read back from the store's file and
    // verified by load.
    const platform::Bytes bytes = store.load(reference);
    OrvekSamplePCM pcm;
    pcm.reference = reference;
    pcm.left = OrvekSamplePCM::channel(bytes, reference.frameCount, 0);
    // `right` stays unset for mono.
    if (reference.channelCount == 2) {
        pcm.right = OrvekSamplePCM::channel(bytes, reference.frameCount, 1);
    }
    return std::make_shared<OrvekNativeSample>(pcm);
}

} // namespace

platform::Bytes OrvekSamplePackage::encode() const {
    plist::Dictionary table;
    // `assets` is an ordered map, so the entries are added in order of their digests, whatever
    // order the references came in.
    for (const auto& [digest, bytes] : assets) {
        table.set(digest, bytes);
    }
    const plist::Dictionary top{
        {"version", version},
        {"kind", kind},
        {"body", body},
        {"assets", std::move(table)},
    };
    return plist::encode(top, plist::Format::binary);
}

platform::Bytes OrvekSamplePackage::encodePackage(std::string_view kind, std::span<const std::uint8_t> body,
                                                  std::span<const OrvekSampleAssetRef> references,
                                                  const OrvekSampleAssetStore& store) {
    // Duplicates go first, because validateReferences counts entries: 300 references to 10 samples
    // pass the limit of 256.
    const std::vector<OrvekSampleAssetRef> unique = distinct(references);
    OrvekSampleAssetStore::validateReferences(unique, maximumAssets);

    OrvekSamplePackage package;
    package.kind = std::string(kind);
    package.body.assign(body.begin(), body.end());
    for (const OrvekSampleAssetRef& reference : unique) {
        package.assets.insert_or_assign(reference.digest, store.load(reference));
    }
    platform::Bytes file = package.encode();
    // The limit applies to the encoded file, so the size of the body, the assets and the list's
    // own structure all count. It can only be tested after encoding.
    if (file.size() > maximumFileBytes) {
        throw platform::FileError::fileWriteOutOfSpace();
    }
    return file;
}

platform::Bytes OrvekSamplePackage::readFile(const std::filesystem::path& url) {
    int fd;
    do {
        // Non-blocking, so that a pipe without a writer reads as empty instead of hanging.
        fd = ::open(url.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    // The error is taken straight after the failed open, before another call can change errno.
    if (fd < 0) {
        throw platform::PosixError::last();
    }
    const platform::FileDescriptor file(fd);

    // One read of up to the limit plus one byte; the buffer starts at the file's size (plus the
    // byte that shows growth), so that a small project costs no 64 MiB buffer.
    const std::uint64_t limit = maximumFileBytes + 1;
    const platform::FileStatus status = platform::fileStatus(file);
    // For a regular file of 1000 bytes the buffer has 1001, so the first read can leave a byte
    // free and the next one finds the end without growing it. Other kinds of file have no useful
    // size and start at 65536.
    std::uint64_t capacity = status.isRegularFile ? std::min(status.size + 1, limit) : std::uint64_t{65536};
    platform::Bytes bytes(capacity);
    std::size_t total = 0;
    for (;;) {
        const std::size_t got = platform::readSome(file, std::span(bytes).subspan(total));
        if (got == 0) {
            break;
        }
        total += got;
        // A full buffer does not prove that the file has ended. It doubles up to the limit, as in
        // 65536 to 131072; when it is full at the limit, the extra byte already shows that the
        // file is too large.
        if (total == bytes.size()) {
            if (bytes.size() == limit) {
                break;
            }
            bytes.resize(std::min<std::uint64_t>(bytes.size() * 2, limit));
        }
    }
    if (total > maximumFileBytes) {
        throw platform::FileError::fileReadTooLarge();
    }
    // Cuts off the unused tail, which would otherwise count as file contents.
    bytes.resize(total);
    return bytes;
}

OrvekSamplePackage OrvekSamplePackage::decodePackage(std::span<const std::uint8_t> bytes,
                                                     std::string_view expectedKind) {
    if (bytes.size() > maximumFileBytes) {
        throw platform::FileError::fileReadTooLarge();
    }
    const plist::Value value = plist::decode(bytes);
    const plist::Dictionary* top = value.dictionary();
    if (top == nullptr) {
        throwMismatch("package");
    }

    OrvekSamplePackage package;
    // All four keys are looked up before any type is tested, so a missing key is reported ahead of
    // a wrong type. The pointers refer into `value`, which lives until the end of the function.
    const auto version = requiredMember(*top, "version").integer();
    const std::string* kind = requiredMember(*top, "kind").string();
    const plist::Data* body = requiredMember(*top, "body").data();
    const plist::Dictionary* assets = requiredMember(*top, "assets").dictionary();
    if (!version) {
        throwMismatch("version");
    }
    if (kind == nullptr) {
        throwMismatch("kind");
    }
    if (body == nullptr) {
        throwMismatch("body");
    }
    if (assets == nullptr) {
        throwMismatch("assets");
    }
    // Every asset is tested before the package is filled, so the copying loop below can
    // dereference data() without a test.
    for (const auto& [digest, asset] : *assets) {
        if (asset.data() == nullptr) {
            throwMismatch("assets");
        }
    }

    // The limits are tested before the body and the assets are copied into the package.
    if (*version != currentVersion || *kind != expectedKind || assets->size() > maximumAssets ||
        body->size() > maximumBodyBytes) {
        throw platform::FileError::fileReadCorruptFile();
    }
    package.version = *version;
    package.kind = *kind;
    package.body = *body;
    for (const auto& [digest, asset] : *assets) {
        package.assets.emplace(digest, *asset.data());
    }
    return package;
}

OrvekNativeSampleTable OrvekSamplePackage::loadNativeSamples(std::span<const OrvekSampleAssetRef> references,
                                                             const OrvekSampleAssetStore& store,
                                                             const OrvekSamplePackage* package) {
    const std::vector<OrvekSampleAssetRef> unique = distinct(references);
    OrvekSampleAssetStore::validateReferences(unique, maximumAssets);

    OrvekNativeSampleTable table;
    for (const OrvekSampleAssetRef& reference : unique) {
        // The try encloses one reference only, so a failure costs just that entry. The check of
        // the list above lies outside it and does reach the caller.
        try {
            table.emplace(reference, restore(reference, store, package));
        } catch (const std::exception&) {
            // This sample stays missing; the others still load.
        }
    }
    return table;
}

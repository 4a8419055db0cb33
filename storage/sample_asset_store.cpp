/*
 * Stores sample audio in files named by the digest of their content, so equal audio shares one
 * file. Loading validates the reference, opens the file without following a link, and checks size,
 * header, digest and sample range before returning any bytes. Writing goes through the same load
 * first and leaves a matching file alone. The root folder must be an absolute path, and the
 * functions here keep no state between calls.
 */
#include "storage/sample_asset_store.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <tuple>
#include <unordered_map>

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/file_error.h"
#include "platform/foundation/files.h"
#include "platform/foundation/sha256.h"
#include "model/sample_asset_checks.h"
#include "storage/sample_pcm.h"

namespace {

template <class Word>
Word readLittleEndian(const std::uint8_t* bytes) {
    Word word = 0;
    for (std::size_t i = 0; i < sizeof(Word); ++i) {
        // The cast to Word comes before the shift, because a byte promoted to int could not be
        // shifted by 32 or more. The bytes 80 BB 00 00 read as 0x0000BB80, which is 48000,
        // whatever the byte order of the machine.
        word |= static_cast<Word>(bytes[i]) << (8 * i);
    }
    return word;
}

// A relative root would resolve against the current working directory and could name different
// folders over time.
void requireRoot(const std::filesystem::path& root) {
    if (!root.is_absolute()) {
        throw OrvekSampleAssetError::invalidReference();
    }
}

} // namespace

std::string OrvekSampleAssetStore::digest(std::span<const std::uint8_t> bytes) {
    return platform::sha256Hex(bytes);
}

void OrvekSampleAssetStore::validateReference(const OrvekSampleAssetRef& reference) {
    if (!OrvekSampleAssetChecks::isValidReference(reference)) {
        throw OrvekSampleAssetError::invalidReference();
    }
}

// Returns the byte total worked out by the checks, or throws the error that matches their fault.
std::uint64_t OrvekSampleAssetStore::validateReferences(std::span<const OrvekSampleAssetRef> references,
                                                        std::size_t maximum) {
    const OrvekSampleAssetChecks::Result result = OrvekSampleAssetChecks::checkReferences(references, maximum);
    if (!result.fault) {
        return result.bytes;
    }
    switch (*result.fault) {
    case OrvekSampleAssetChecks::Fault::tooManyPads:
        throw OrvekSampleAssetError::tooManyPads();
    case OrvekSampleAssetChecks::Fault::projectBudgetExceeded:
        throw OrvekSampleAssetError::projectBudgetExceeded();
    case OrvekSampleAssetChecks::Fault::invalidReference:
        break;
    }
    // Reached by the invalidReference fault, and placed after the switch so that no path falls off
    // the end.
    throw OrvekSampleAssetError::invalidReference();
}

void OrvekSampleAssetStore::verify(std::span<const std::uint8_t> bytes, const OrvekSampleAssetRef& reference) {
    const auto size = OrvekSamplePCM::fileSize(reference.frameCount, reference.channelCount);
    // Comes first, because the reads below use fixed offsets and do no bounds checks of their own.
    if (!size || bytes.size() != *size) {
        throw OrvekSampleAssetError::corruptAsset();
    }
    if (!std::equal(OrvekSamplePCM::magic.begin(), OrvekSamplePCM::magic.end(), bytes.begin())) {
        throw OrvekSampleAssetError::corruptAsset();
    }
    // The header holds the magic at offset 0, the rate as a 64-bit double at 8, the frame count at
    // 16 and the channel count at 20, all numbers little-endian.
    const double rate = std::bit_cast<double>(readLittleEndian<std::uint64_t>(bytes.data() + 8));
    // Written as a negated equality, so that a NaN rate fails.
    if (!(rate == reference.sampleRate) || readLittleEndian<std::uint32_t>(bytes.data() + 16) != reference.frameCount ||
        readLittleEndian<std::uint32_t>(bytes.data() + 20) != reference.channelCount) {
        throw OrvekSampleAssetError::corruptAsset();
    }
    // The digest covers the whole file, header included, not just the samples.
    if (digest(bytes) != reference.digest) {
        throw OrvekSampleAssetError::corruptAsset();
    }
    for (std::size_t offset = OrvekSamplePCM::headerSize; offset < bytes.size(); offset += 4) {
        const float sample = std::bit_cast<float>(readLittleEndian<std::uint32_t>(bytes.data() + offset));
        // The negated comparison refuses NaN as well as infinities and values beyond 4.0 in either
        // direction.
        if (!(std::fabs(sample) <= 4.0f)) {
            throw OrvekSampleAssetError::corruptAsset();
        }
    }
}

// Does no check of its own; load and write both validate the reference before they call it.
std::filesystem::path OrvekSampleAssetStore::path(const OrvekSampleAssetRef& reference) const {
    return root / (reference.digest + "." + std::string(fileExtension));
}

platform::Bytes OrvekSampleAssetStore::load(const OrvekSampleAssetRef& reference) const {
    validateReference(reference);
    requireRoot(root);
    // A valid reference keeps this small: at most 30 s at 192000 Hz in stereo.
    const std::uint64_t expected = *OrvekSamplePCM::fileSize(reference.frameCount, reference.channelCount);

    platform::FileDescriptor file;
    try {
        // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the regular-file
        // test below then refuses it.
        file = platform::openNoFollow(path(reference), O_RDONLY | O_NONBLOCK);
    } catch (const platform::PosixError& error) {
        // ELOOP is the sign of a symbolic link in place of the file, reported as damage and not as
        // a missing sample. Codes other than these two pass through unchanged.
        if (error.code() == ELOOP) {
            throw OrvekSampleAssetError::corruptAsset();
        }
        if (error.code() == ENOENT) {
            throw OrvekSampleAssetError::missingAsset();
        }
        throw;
    }
    // Asks about the open descriptor and not the path, so the answer concerns the very file that
    // is read below.
    const platform::FileStatus status = platform::fileStatus(file);
    if (!status.isRegularFile || status.size != expected) {
        throw OrvekSampleAssetError::corruptAsset();
    }
    // Ask for one byte more than expected, so that a file that grew since the status check
    // fails verification. Another call is made only after a short read.
    platform::Bytes bytes(expected + 1);
    std::size_t total = 0;
    while (total < expected) {
        const std::size_t got = platform::readSome(file, std::span(bytes).subspan(total));
        // The file ended early; the shortened buffer then fails the size test in verify.
        if (got == 0) {
            break;
        }
        total += got;
    }
    // Keeps what was really read. If the extra byte arrived, the size is expected + 1 and verify
    // throws corruptAsset.
    bytes.resize(total);
    verify(bytes, reference);
    return bytes;
}

void OrvekSampleAssetStore::write(std::span<const std::uint8_t> bytes, const OrvekSampleAssetRef& reference) const {
    requireRoot(root);
    // The digest names the file: only a valid one may become a path.
    validateReference(reference);
    platform::createDirectories(root);
    try {
        const platform::Bytes stored = load(reference);
        // The four-iterator form compares lengths too, so a stored file is kept only when it is
        // identical.
        if (std::equal(stored.begin(), stored.end(), bytes.begin(), bytes.end())) {
            return;
        }
    } catch (const platform::Error&) {
        // Missing, damaged or unreadable: replaced below.
    }
    platform::writeFileAtomically(path(reference), bytes);
}

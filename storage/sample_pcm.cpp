/*
 * Converts between sample audio in memory and the bytes of a sample PCM file. fileBytes writes the
 * header and then one whole channel after the other, and channel finds its data again by computing
 * that same position. Both depend on headerSize matching the fields that fileBytes writes. Nothing
 * here checks the header's contents when reading.
 */
#include "storage/sample_pcm.h"

#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "storage/sample_asset_error.h"

namespace {

// The files store the bit patterns of floats and doubles, so a platform with another
// floating-point format must not compile.
static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559);

// Shifting takes the lowest byte first whatever the machine's own byte order: 0x01020304 is
// written as 04 03 02 01.
template <class Word>
void appendLittleEndian(platform::Bytes& bytes, Word word) {
    for (std::size_t i = 0; i < sizeof(Word); ++i) {
        bytes.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
    }
}

void appendFloats(platform::Bytes& bytes, std::span<const float> samples) {
    for (const float sample : samples) {
        appendLittleEndian(bytes, std::bit_cast<std::uint32_t>(sample));
    }
}

} // namespace

std::vector<float> OrvekSamplePCM::channel(std::span<const std::uint8_t> bytes, std::uint32_t frameCount,
                                           std::uint32_t index) {
    // With 100 frames, channel 1 starts at 24 + 4 x 100 = 424 and needs 824 bytes in total. The
    // arithmetic is 64-bit because 4 x frameCount may exceed 32 bits.
    const std::uint64_t offset = headerSize + std::uint64_t{4} * frameCount * index;
    // The offset is compared first, because the subtraction would wrap around if it lay beyond the
    // end.
    if (offset > bytes.size() || std::uint64_t{4} * frameCount > bytes.size() - offset) {
        throw OrvekSampleAssetError::corruptAsset();
    }
    std::vector<float> samples(frameCount);
    if (frameCount == 0) {
        return samples;
    }
    const std::uint8_t* source = bytes.data() + offset;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(samples.data(), source, std::size_t{4} * frameCount);
    } else {
        for (std::uint32_t i = 0; i < frameCount; ++i, source += 4) {
            const std::uint32_t word = std::uint32_t{source[0]} | std::uint32_t{source[1]} << 8 |
                                       std::uint32_t{source[2]} << 16 | std::uint32_t{source[3]} << 24;
            samples[i] = std::bit_cast<float>(word);
        }
    }
    return samples;
}

platform::Bytes OrvekSamplePCM::fileBytes(double sampleRate, std::span<const float> left,
                                          std::span<const float> right) {
    if (!right.empty() && right.size() != left.size()) {
        throw std::invalid_argument("sample PCM channels differ in length");
    }
    if (left.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::invalid_argument("sample PCM has too many frames");
    }
    const auto frames = static_cast<std::uint32_t>(left.size());
    const std::uint32_t channels = right.empty() ? 1 : 2;
    platform::Bytes bytes;
    bytes.reserve(headerSize + std::size_t{4} * frames * channels);
    bytes.insert(bytes.end(), magic.begin(), magic.end());
    appendLittleEndian(bytes, std::bit_cast<std::uint64_t>(sampleRate));
    // `frames` and `channels` must stay 32-bit, as the type of the argument decides how many bytes
    // are written.
    appendLittleEndian(bytes, frames);
    appendLittleEndian(bytes, channels);
    appendFloats(bytes, left);
    appendFloats(bytes, right);
    return bytes;
}

std::optional<std::uint64_t> OrvekSamplePCM::fileSize(std::uint32_t frameCount, std::uint32_t channelCount) {
    const std::uint64_t samples = std::uint64_t{frameCount} * channelCount;
    // The test is rearranged as a division, so that it cannot overflow itself.
    if (samples > (std::numeric_limits<std::uint64_t>::max() - headerSize) / 4) {
        return std::nullopt;
    }
    return headerSize + 4 * samples;
}

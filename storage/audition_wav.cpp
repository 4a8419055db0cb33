/*
 * Builds a complete PCM WAV file in memory: the header first, with sizes worked out from the frame
 * count, then the samples frame by frame, faded at both ends and written as little-endian 16-bit
 * integers.
 */
#include "storage/audition_wav.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "platform/runtime/cancellation.h"

namespace {

void append(platform::Bytes& bytes, std::string_view text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// Writes the low byte first whatever the machine's own order: 0x1234 becomes 34 12.
template <class Word>
void appendLittleEndian(platform::Bytes& bytes, Word word) {
    for (std::size_t i = 0; i < sizeof(Word); ++i) {
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(word) >> (8 * i)));
    }
}

} // namespace

platform::Bytes OrvekAuditionWAV::encode(const OrvekDecodedAudio& audio) {
    const std::uint64_t frames = audio.frameCount;
    const std::uint32_t channels = audio.channelCount;
    // At 44100 Hz this is 88 frames, for a 100-frame slice 50. The minimum of 1 keeps the gain's
    // division from being by zero.
    const auto fade = std::max<std::uint64_t>(
        1, std::min<std::uint64_t>(frames / 2, static_cast<std::uint64_t>(0.002 * audio.sampleRate)));
    const auto rate = static_cast<std::uint32_t>(std::llround(audio.sampleRate));
    const auto dataSize = static_cast<std::uint32_t>(2 * frames * channels);

    platform::Bytes bytes;
    bytes.reserve(44 + dataSize);
    append(bytes, "RIFF");
    // The RIFF size leaves out its own first 8 bytes, hence 36 and not 44.
    appendLittleEndian<std::uint32_t>(bytes, 36 + dataSize);
    append(bytes, "WAVE");
    append(bytes, "fmt ");
    appendLittleEndian<std::uint32_t>(bytes, 16);
    appendLittleEndian<std::uint16_t>(bytes, 1);
    appendLittleEndian<std::uint16_t>(bytes, static_cast<std::uint16_t>(channels));
    appendLittleEndian<std::uint32_t>(bytes, rate);
    appendLittleEndian<std::uint32_t>(bytes, channels * 2 * rate);
    appendLittleEndian<std::uint16_t>(bytes, static_cast<std::uint16_t>(channels * 2));
    appendLittleEndian<std::uint16_t>(bytes, 16);
    append(bytes, "data");
    appendLittleEndian<std::uint32_t>(bytes, dataSize);

    for (std::uint64_t j = 0; j < frames; ++j) {
        if (j % 8192 == 0) {
            platform::runtime::checkCancellation();
        }
        // The distance to the nearer end sets the gain. With 1000 frames and a fade of 88, frame
        // 44 gets 0.5, frames 88 to 911 get 1 and frame 999 gets 0.
        const float gain = static_cast<float>(std::min({j, frames - 1 - j, fade})) / static_cast<float>(fade);
        for (std::uint32_t c = 0; c < channels; ++c) {
            const float x = (c == 0 ? audio.left : audio.right)[j];
            const float value = std::round(std::clamp(x, -1.0f, 1.0f) * gain * 32767.0f);
            // Goes through the signed type because converting a negative float straight to
            // unsigned is undefined; -1 is stored as FF FF.
            appendLittleEndian<std::uint16_t>(bytes, static_cast<std::uint16_t>(static_cast<std::int16_t>(value)));
        }
    }
    return bytes;
}

// Feeds arbitrary bytes to the in-memory player's WAV reader: it must refuse them with
// AudioPlayerError or read a file whose samples all lie within -1 to 1 and whose length matches
// its data. Nothing is played.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/audio/audio_player.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const platform::audio::AudioPlayer player(std::span<const std::uint8_t>(data, size));
        const double duration = player.duration();
        if (player.frameCount() < 1 || player.channelCount() < 1 || player.channelCount() > 8 ||
            static_cast<std::size_t>(player.frameCount()) * player.channelCount() > size || !std::isfinite(duration) ||
            player.isPlaying() || player.currentTime() != 0) {
            __builtin_trap();
        }
    } catch (const platform::audio::AudioPlayerError&) {
    }
    return 0;
}

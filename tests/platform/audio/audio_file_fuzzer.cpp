// Feeds arbitrary bytes to the audio file reader as a file of one of the accepted types: the
// first byte picks the extension, the rest is the file. The reader must refuse or decode, never
// crash, and stay within what the header and the data allow.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/audio/audio_file.h"

namespace {

constexpr const char* extensions[] = {"wav", "aiff", "caf", "m4a"};
constexpr std::size_t maximumFrames = 1 << 20;

void readSome(platform::audio::AudioFile& file) {
    std::vector<std::vector<float>> chunk;
    std::size_t total = 0;
    while (total < maximumFrames) {
        const std::size_t got = file.read(chunk, 8192);
        if (got == 0) {
            break;
        }
        if (chunk.size() != file.channelCount() || chunk[0].size() != got) {
            __builtin_trap();
        }
        total += got;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    // One folder per process, removed when the process ends.
    static const struct Folder {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("orvek-audio-fuzz-" + std::to_string(::getpid()));
        Folder() { std::filesystem::create_directories(path); }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } folder;
    const auto path = folder.path / (std::string("input.") + extensions[data[0] % 4]);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    try {
        platform::audio::AudioFile file(path);
        if (file.channelCount() == 0 || file.channelCount() > 8 || file.sampleRate() <= 0) {
            return 0;
        }
        readSome(file);
        file.setFramePosition(static_cast<std::int64_t>(data[0]) * 37);
        readSome(file);
    } catch (const platform::audio::AudioFileError&) {
    }
    return 0;
}

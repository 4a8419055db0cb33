// What the header of an AIFF, AIFC or CAF file declares, read by our own code: FFmpeg keeps
// neither a rate with a fraction nor the sample size an AIFF declares.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform::audio {

struct DeclaredAudioFormat {
    double sampleRate = 0;           // 0 when the header states none that is finite
    std::uint32_t bitsPerSample = 0; // as declared, also when 0
    bool integerSamples = false;     // uncompressed integer samples of that size
};

// The declared format of an AIFF or AIFC file (its COMM chunk) or a CAF file (its desc chunk);
// nothing for other files and for headers cut short. Reads the file with plain reads, bounded.
std::optional<DeclaredAudioFormat> readDeclaredFormat(const std::filesystem::path& path);

} // namespace platform::audio

/*
 * Summarises a long audio file by sampling short windows instead of reading all of it. The file
 * type and format are checked first, then the length is split into equal parts and the loudest
 * sample of each part's window becomes its peak.
 */
#include "storage/sample_source.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_file.h"
#include "storage/decoded_audio.h"

OrvekSampleSource OrvekSampleSource::fromFile(const std::filesystem::path& file) {
    orvek::audio_import::requireAcceptedFile(file);
    platform::audio::AudioFile reader(file);
    orvek::audio_import::requireAcceptedFormat(reader.sampleRate(), reader.channelCount());
    const std::int64_t length = reader.length();
    if (length <= 0) {
        throw OrvekSampleAssetError::emptyAudio();
    }

    OrvekSampleSource source;
    source.rate = reader.sampleRate();
    source.frames = length;
    source.limit = OrvekFrameLimit::of(source.rate, reader.channelCount()).frames;
    const auto count = static_cast<std::int64_t>(std::min<std::int64_t>(length, overviewCount));
    source.overview.assign(static_cast<std::size_t>(count), 0.0f);
    // For 1600000 frames there are 160 parts of 10000, the window is 1024 and the offset 4488, so
    // part 2 is read from frame 24488. The division drops a remainder: 1000 frames give parts of
    // 6, and the last 40 are not looked at.
    const std::int64_t step = length / count;
    const std::int64_t window = std::min(step, windowFrames);
    const std::int64_t offset = (step - window) / 2;
    std::vector<std::vector<float>> chunk;
    for (std::int64_t i = 0; i < count; ++i) {
        float& peak = source.overview[static_cast<std::size_t>(i)];
        try {
            reader.setFramePosition(step * i + offset);
            reader.read(chunk, static_cast<std::size_t>(window));
        } catch (const platform::audio::AudioFileError&) {
            continue; // an unreadable window keeps its peak
        }
        for (const auto& channel : chunk) {
            for (const float sample : channel) {
                // NaN and infinite samples are passed over, and louder ones count as 1, which
                // keeps the peak within 0 to 1.
                if (std::isfinite(sample)) {
                    peak = std::max(peak, std::min(std::fabs(sample), 1.0f));
                }
            }
        }
    }
    return source;
}

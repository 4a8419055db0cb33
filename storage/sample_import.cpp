// Decoding user audio files, importing them as sample PCM files and rendering audition WAVs.
#include <algorithm>
#include <vector>

#include "platform/audio/audio_file.h"
#include "platform/runtime/cancellation.h"
#include "storage/audition_wav.h"
#include "storage/sample_asset_store.h"
#include "storage/sample_pcm.h"

namespace {

// Bounds the work done between two cancellation checks: 20000 wanted frames are asked for as 8192,
// 8192 and 3616.
constexpr std::int64_t chunkFrames = 8192;

namespace import = orvek::audio_import;

// Opens an accepted file; a file that cannot be opened is unsupportedAudio.
platform::audio::AudioFile openAudio(const std::filesystem::path& file) {
    import::requireAcceptedFile(file);
    try {
        return platform::audio::AudioFile(file);
    } catch (const platform::audio::AudioFileError&) {
        throw OrvekSampleAssetError::unsupportedAudio();
    }
}

// Reads chunk after chunk into `audio` until `wanted` frames (or the end of the file), checking
// the task for cancellation before each chunk. More frames than the limit throw its error.
void readChunks(platform::audio::AudioFile& reader, const OrvekFrameLimit& limit, std::int64_t wanted,
                OrvekDecodedAudio& audio) {
    // Declared outside the loop, so every read is handed the same buffers.
    std::vector<std::vector<float>> chunk;
    std::int64_t read = 0;
    for (;;) {
        platform::runtime::checkCancellation();
        // Capping the request at what is still wanted stops a slice exactly at its end; once
        // everything has been read the request is 0 and the loop ends.
        const std::int64_t ask = std::min(chunkFrames, wanted - read);
        if (ask <= 0) {
            break;
        }
        std::size_t got = 0;
        try {
            got = reader.read(chunk, static_cast<std::size_t>(ask));
        } catch (const platform::audio::AudioFileError&) {
            throw OrvekSampleAssetError::unsupportedAudio();
        }
        if (got == 0) {
            break;
        }
        // Tested before the samples are appended, so `audio` never holds more than the limit. Only
        // a whole file can get here, because its `wanted` is one above the limit while a slice's
        // is at most the limit.
        if (read + static_cast<std::int64_t>(got) > limit.frames) {
            throw OrvekSampleAssetError(limit.exceeded);
        }
        for (std::size_t c = 0; c < audio.channelCount; ++c) {
            // Mono audio leaves `right` empty, which is how OrvekSamplePCM::fileBytes recognises
            // it later.
            std::vector<float>& target = c == 0 ? audio.left : audio.right;
            for (std::size_t i = 0; i < got; ++i) {
                target.push_back(import::cleanSample(chunk[c][i]));
            }
        }
        read += static_cast<std::int64_t>(got);
    }
    // Counts the frames really delivered, not the length the file states; decode relies on this to
    // notice a slice that came up short.
    audio.frameCount = static_cast<std::uint32_t>(read);
}

} // namespace

OrvekDecodedAudio OrvekSampleAssetStore::decode(const std::filesystem::path& file,
                                                const std::optional<OrvekAudioSlice>& slice) {
    platform::audio::AudioFile reader = openAudio(file);
    const double rate = reader.sampleRate();
    const std::uint32_t channels = reader.channelCount();
    import::requireAcceptedFormat(rate, channels);
    const OrvekFrameLimit limit = OrvekFrameLimit::of(rate, channels);

    std::int64_t wanted = 0;
    if (!slice) {
        // A file whose stated length is already too long fails here, before any audio is read.
        if (reader.length() > limit.frames) {
            throw OrvekSampleAssetError(limit.exceeded);
        }
        wanted = limit.frames + 1; // one beyond the limit catches a header that understates the length
    } else {
        const std::int64_t span = slice->end - slice->first;
        // The range is half-open: first 1000 and end 5000 give 4000 frames. An empty or reversed
        // range is refused, as is one that ends beyond the stated length.
        if (slice->first < 0 || slice->first >= slice->end || reader.length() < slice->end || span > limit.frames) {
            throw OrvekSampleAssetError::invalidSlice();
        }
        try {
            reader.setFramePosition(slice->first);
        } catch (const platform::audio::AudioFileError&) {
            throw OrvekSampleAssetError::unsupportedAudio();
        }
        wanted = span;
    }

    OrvekDecodedAudio audio;
    audio.sampleRate = rate;
    audio.channelCount = channels;
    // A whole file reserves by its stated length rather than by `wanted`, so a short file does not
    // claim memory for the longest sample. This is only a hint: the vectors still grow if more
    // frames arrive.
    const auto reserve = static_cast<std::size_t>(std::min(wanted, slice ? wanted : std::max<std::int64_t>(reader.length(), 0)));
    audio.left.reserve(reserve);
    if (channels == 2) {
        audio.right.reserve(reserve);
    }
    readChunks(reader, limit, wanted, audio);
    if (slice && audio.frameCount != wanted) {
        throw OrvekSampleAssetError::invalidSlice(); // the file ended early
    }
    // Only a whole file can end up here, since a slice spans at least one frame and a short read
    // of it has already thrown.
    if (audio.frameCount == 0) {
        throw OrvekSampleAssetError::emptyAudio();
    }
    return audio;
}

OrvekSampleAssetRef OrvekSampleAssetStore::importSample(const std::filesystem::path& file,
                                                        const std::optional<OrvekAudioSlice>& slice,
                                                        std::span<const OrvekSampleAssetRef> otherPads) const {
    validateReferences(otherPads, maximumPads);
    // The check above still accepts a full list of 8, which leaves no room for the new sample.
    // Testing it now spares the decoding.
    if (otherPads.size() >= maximumPads) {
        throw OrvekSampleAssetError::tooManyPads();
    }
    const OrvekDecodedAudio audio = decode(file, slice);
    const platform::Bytes bytes = OrvekSamplePCM::fileBytes(audio.sampleRate, audio.left, audio.right);
    // The digest covers the whole file, header included, so equal samples at another rate get
    // another name.
    const OrvekSampleAssetRef reference{digest(bytes), audio.sampleRate, audio.frameCount, audio.channelCount};
    // The new reference is checked together with the others before anything is written. The budget
    // counts distinct digests, so audio that another pad already uses adds nothing to it.
    std::vector<OrvekSampleAssetRef> bank(otherPads.begin(), otherPads.end());
    bank.push_back(reference);
    validateReferences(bank, maximumPads);
    write(bytes, reference);
    return reference;
}

platform::Bytes OrvekSampleAssetStore::renderSliceWAV(const std::filesystem::path& file, std::int64_t first,
                                                      std::int64_t end) {
    return OrvekAuditionWAV::encode(decode(file, OrvekAudioSlice{first, end}));
}

#include "platform/audio/audio_file.h"
#include "platform/audio/audio_file_header.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace platform::audio {

namespace {

// Containers behind the accepted file types; every other demuxer stays out of reach.
constexpr const char* allowedFormats = "wav,aiff,caf,mov,mp4,m4a";
// Frames decoded before a seek target in codecs whose output depends on earlier frames.
constexpr std::int64_t seekPreroll = 8192;

[[noreturn]] void fail(AudioFileError::Kind kind, const std::string& what) {
    throw AudioFileError(kind, what);
}

// FFmpeg numbers its PCM codecs in one block from the first audio id up to the ADPCM ids. ADPCM is
// left out because its samples build on earlier ones and so need the preroll.
bool isPCM(AVCodecID id) {
    return id >= AV_CODEC_ID_FIRST_AUDIO && id < AV_CODEC_ID_ADPCM_IMA_QT;
}

// A WAV file declares whole bytes per sample (8, 16, 24 or 32 bits, or 64 for floats), an AIFF
// file 1 to 32 bits per integer sample; FFmpeg rounds any other declaration to whole bytes.
bool declaresAllowedSampleSize(const AVFormatContext& format, const AVCodecParameters& codec,
                               const std::optional<DeclaredAudioFormat>& declared) {
    const std::string_view container = format.iformat->name;
    if (container == "wav" && isPCM(codec.codec_id)) {
        return codec.bits_per_coded_sample == av_get_bits_per_sample(codec.codec_id);
    }
    if (container == "aiff" && declared && declared->integerSamples) {
        return declared->bitsPerSample >= 1 && declared->bitsPerSample <= 32;
    }
    return true;
}

} // namespace

struct AudioFile::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* converter = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVChannelLayout layout{};
    int converterFormat = -1;
    int streamIndex = -1;
    AVRational timeBase{1, 1};
    std::int64_t startTime = 0; // in the stream's time base
    double rate = 0;            // as the file states it, fraction included
    int codecRate = 0;          // the whole frames per second that timestamps count in
    std::uint32_t channels = 0;
    std::int64_t length = 0;
    bool pcm = false;
    int frameBytes = 0; // bytes per frame of uncompressed samples, 0 for other codecs
    std::string url;

    // Belongs to the sample at pendingOffset in `pending`, so whatever moves one must move the
    // other.
    std::int64_t position = 0;          // frame of the next sample handed out
    std::vector<std::vector<float>> pending; // decoded, not yet handed out
    std::size_t pendingOffset = 0;
    bool inputEnded = false;  // the demuxer has no more packets; the decoder is being drained
    bool decoderEnded = false;
    bool positionKnown = true; // false after a seek until a decoded frame tells where it is
    // Starts at 0, so a file read from its beginning drops nothing.
    std::int64_t target = 0;   // after a seek: frames before it are dropped

    ~State() { close(); }

    void close() {
        swr_free(&converter);
        converterFormat = -1;
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        av_channel_layout_uninit(&layout);
    }

    // Opens the file and its first audio stream; throws AudioFileError (open).
    void open();

    // Opens the file again: what follows is the stream from its very first frame, decoded
    // exactly as a fresh reader decodes it (priming and encoder delay included).
    void rewind() {
        close();
        try {
            open();
        } catch (const AudioFileError&) {
            fail(AudioFileError::Kind::read, "The audio file cannot be positioned.");
        }
        dropPending();
        inputEnded = false;
        decoderEnded = false;
        positionKnown = true;
        position = 0;
    }

    // Channel 0 speaks for all channels, which therefore must have equal lengths whenever this is
    // called.
    std::size_t pendingFrames() const { return pending.empty() ? 0 : pending[0].size() - pendingOffset; }

    // Empties the channels but keeps the outer vector, because appendFrame expects one entry per
    // channel.
    void dropPending() {
        for (auto& channel : pending) {
            channel.clear();
        }
        pendingOffset = 0;
    }

    // Converts the decoded frame to planar floats and appends what lies at or after the target.
    void appendFrame() {
        if (frame->nb_samples <= 0) {
            return;
        }
        if (!positionKnown) {
            const std::int64_t pts = frame->best_effort_timestamp;
            position = pts == AV_NOPTS_VALUE ? target : av_rescale_q(pts - startTime, timeBase, AVRational{1, codecRate});
            positionKnown = true;
        }
        if (!converter || converterFormat != frame->format) {
            swr_free(&converter);
            if (swr_alloc_set_opts2(&converter, &layout, AV_SAMPLE_FMT_FLTP, codecRate, &layout,
                                    static_cast<AVSampleFormat>(frame->format), codecRate, 0, nullptr) < 0 ||
                swr_init(converter) < 0) {
                fail(AudioFileError::Kind::read, "The audio cannot be converted.");
            }
            converterFormat = frame->format;
        }
        const std::size_t count = static_cast<std::size_t>(frame->nb_samples);
        const std::size_t before = pending[0].size();
        std::vector<std::uint8_t*> outputs(channels);
        for (std::uint32_t c = 0; c < channels; ++c) {
            pending[c].resize(before + count);
            outputs[c] = reinterpret_cast<std::uint8_t*>(pending[c].data() + before);
        }
        const int converted = swr_convert(converter, outputs.data(), frame->nb_samples,
                                          const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
        if (converted < 0) {
            fail(AudioFileError::Kind::read, "The audio cannot be converted.");
        }
        for (auto& channel : pending) {
            channel.resize(before + static_cast<std::size_t>(converted));
        }
        // Frames before the seek target are decoded only to be dropped.
        const std::int64_t first = position + static_cast<std::int64_t>(pendingFrames()) - converted;
        if (first < target) {
            const std::size_t drop = static_cast<std::size_t>(std::min<std::int64_t>(target - first, converted));
            for (auto& channel : pending) {
                channel.erase(channel.begin() + static_cast<std::ptrdiff_t>(before),
                              channel.begin() + static_cast<std::ptrdiff_t>(before + drop));
            }
            position += static_cast<std::int64_t>(drop);
        }
    }

    // Decodes one more frame into `pending`; false at the end of the stream.
    bool decodeMore() {
        while (!decoderEnded) {
            const int received = avcodec_receive_frame(codec, frame);
            if (received == 0) {
                appendFrame();
                av_frame_unref(frame);
                return true;
            }
            if (received == AVERROR_EOF) {
                decoderEnded = true;
                break;
            }
            if (received != AVERROR(EAGAIN)) {
                fail(AudioFileError::Kind::read, "The audio data cannot be decoded.");
            }
            if (inputEnded) {
                decoderEnded = true; // a drained decoder asked for more input
                break;
            }
            const int demuxed = av_read_frame(format, packet);
            if (demuxed < 0) {
                if (demuxed != AVERROR_EOF && !avio_feof(format->pb)) {
                    fail(AudioFileError::Kind::read, "The audio file cannot be read.");
                }
                inputEnded = true;
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (packet->stream_index == streamIndex && frameBytes > 0) {
                // A file cut inside its last frame: the whole frames are the audio.
                packet->size -= packet->size % frameBytes;
            }
            if (packet->stream_index == streamIndex && packet->size > 0) {
                const int sent = avcodec_send_packet(codec, packet);
                av_packet_unref(packet);
                if (sent < 0 && sent != AVERROR(EAGAIN)) {
                    fail(AudioFileError::Kind::read, "The audio data cannot be decoded.");
                }
            } else {
                av_packet_unref(packet);
            }
        }
        return false;
    }

    bool seekTo(std::int64_t frameTarget) {
        const std::int64_t ts = av_rescale_q(frameTarget, AVRational{1, codecRate}, timeBase) + startTime;
        if (av_seek_frame(format, streamIndex, ts, AVSEEK_FLAG_BACKWARD) < 0) {
            return false;
        }
        avcodec_flush_buffers(codec);
        dropPending();
        inputEnded = false;
        decoderEnded = false;
        positionKnown = false;
        return true;
    }
};

void AudioFile::State::open() {
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", allowedFormats, 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avformat_open_input(&format, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        fail(AudioFileError::Kind::open, "The file is not a readable audio file.");
    }
    if (avformat_find_stream_info(format, nullptr) < 0) {
        fail(AudioFileError::Kind::open, "The audio file's streams cannot be read.");
    }
    const AVCodec* decoder = nullptr;
    streamIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (streamIndex < 0 || decoder == nullptr) {
        fail(AudioFileError::Kind::open, "The file holds no decodable audio.");
    }
    AVStream* stream = format->streams[streamIndex];
    codec = avcodec_alloc_context3(decoder);
    if (codec == nullptr || avcodec_parameters_to_context(codec, stream->codecpar) < 0) {
        fail(AudioFileError::Kind::open, "The audio decoder cannot be set up.");
    }
    if (avcodec_open2(codec, decoder, nullptr) < 0) {
        fail(AudioFileError::Kind::open, "The audio decoder cannot be opened.");
    }
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    if (packet == nullptr || frame == nullptr) {
        fail(AudioFileError::Kind::open, "Out of memory.");
    }
    const int channelCount = codec->ch_layout.nb_channels;
    channels = channelCount > 0 ? static_cast<std::uint32_t>(channelCount) : 0;
    codecRate = codec->sample_rate > 0 ? codec->sample_rate : 0;
    if (channelCount > 0) {
        av_channel_layout_default(&layout, channelCount);
    }
    pending.resize(channels);
    timeBase = stream->time_base;
    startTime = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    pcm = isPCM(stream->codecpar->codec_id);
    const int sampleBits = pcm ? av_get_bits_per_sample(stream->codecpar->codec_id) : 0;
    frameBytes = sampleBits % 8 == 0 ? sampleBits / 8 * channelCount : 0;
    length = 0;
    if (codecRate > 0) {
        const AVRational frames{1, codecRate};
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
            length = av_rescale_q(stream->duration, timeBase, frames);
        } else if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
            length = av_rescale_q(format->duration, AVRational{1, AV_TIME_BASE}, frames);
        }
    }
}

AudioFile::AudioFile(const std::filesystem::path& path) : state_(std::make_unique<State>()) {
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); }); // damaged input is reported by throwing
    // A FIFO or a device would block the decoder's open or read without end.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        fail(AudioFileError::Kind::open, "The file is not a readable audio file.");
    }
    State& s = *state_;
    // The "file:" prefix keeps a colon in the name from selecting another protocol.
    s.url = "file:" + path.string();
    s.open();
    const std::optional<DeclaredAudioFormat> declared = readDeclaredFormat(path);
    if (!declaresAllowedSampleSize(*s.format, *s.format->streams[s.streamIndex]->codecpar, declared)) {
        fail(AudioFileError::Kind::open, "The file declares a sample size its file type does not allow.");
    }
    // FFmpeg counts the rate in whole frames per second; the header may hold a fraction more.
    s.rate = declared && std::fabs(declared->sampleRate - s.codecRate) < 1 ? declared->sampleRate : s.codecRate;
}

// Defined here because destroying the unique_ptr needs the complete State.
AudioFile::~AudioFile() = default;

double AudioFile::sampleRate() const noexcept {
    return state_->rate;
}

std::uint32_t AudioFile::channelCount() const noexcept {
    return state_->channels;
}

std::int64_t AudioFile::length() const noexcept {
    return state_->length;
}

std::int64_t AudioFile::framePosition() const noexcept {
    return state_->position;
}

void AudioFile::setFramePosition(std::int64_t frame) {
    State& s = *state_;
    frame = std::max<std::int64_t>(frame, 0);
    if (s.positionKnown && frame == s.position) {
        return;
    }
    if (s.channels == 0 || s.codecRate <= 0) {
        fail(AudioFileError::Kind::read, "The audio file cannot be positioned.");
    }
    s.target = frame;
    const std::int64_t preroll = s.pcm ? 0 : seekPreroll;
    // Near the start, decoding from the first frame is what a whole read does.
    if (frame - preroll <= 0 && !s.pcm) {
        s.rewind();
        return;
    }
    if (!s.seekTo(frame - preroll)) {
        s.rewind();
        return;
    }
    while (!s.positionKnown && s.decodeMore()) {
    }
    // A seek that landed after the target starts again from the beginning.
    if (s.positionKnown && s.position > frame) {
        s.rewind();
    }
}

std::size_t AudioFile::read(std::vector<std::vector<float>>& channels, std::size_t maximum) {
    State& s = *state_;
    channels.resize(s.channels);
    // An unknown position forces decoding even when `maximum` is 0, because position could not be
    // advanced correctly otherwise.
    while (s.pendingFrames() < maximum || !s.positionKnown) {
        if (!s.decodeMore()) {
            break;
        }
    }
    if (!s.positionKnown) {
        s.positionKnown = true; // the stream ended before the target
        s.position = s.target;
    }
    // Falls short of `maximum` only when the stream has ended.
    const std::size_t count = std::min(maximum, s.pendingFrames());
    for (std::uint32_t c = 0; c < s.channels; ++c) {
        auto& source = s.pending[c];
        const auto begin = source.begin() + static_cast<std::ptrdiff_t>(s.pendingOffset);
        channels[c].assign(begin, begin + static_cast<std::ptrdiff_t>(count));
    }
    s.pendingOffset += count;
    s.position += static_cast<std::int64_t>(count);
    if (s.pendingFrames() == 0) {
        // Handed-out frames are removed at once when the queue is empty, otherwise only after more
        // than 65536 have gathered, so that small reads do not shift the remainder each time.
        // Reads of 8192 that leave a remainder reach this on the ninth, at 73728.
        s.dropPending();
    } else if (s.pendingOffset > (1u << 16)) {
        for (auto& channel : s.pending) {
            channel.erase(channel.begin(), channel.begin() + static_cast<std::ptrdiff_t>(s.pendingOffset));
        }
        s.pendingOffset = 0;
    }
    return count;
}

} // namespace platform::audio

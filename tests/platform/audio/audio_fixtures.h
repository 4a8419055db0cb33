// Small audio files for the decoding tests: WAV and AIFF written by hand (so that a header can be
// made to lie), and any container and codec written with FFmpeg's own muxers and encoders.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace audio_fixtures {

using Channels = std::vector<std::vector<float>>;
using Bytes = std::vector<std::uint8_t>;

// A sine of the given frequency and level on each channel (the right one at half the frequency).
inline Channels sine(std::size_t frames, std::size_t channels, double rate, double frequency = 441,
                     float level = 0.5f) {
    Channels audio(channels, std::vector<float>(frames));
    for (std::size_t c = 0; c < channels; ++c) {
        for (std::size_t i = 0; i < frames; ++i) {
            // Channel c gets frequency / (c + 1), so swapped or mixed channels show up in a
            // comparison.
            audio[c][i] = level * static_cast<float>(std::sin(2 * M_PI * frequency / double(c + 1) * double(i) / rate));
        }
    }
    return audio;
}

// Each frame's value names the frame: i / frames, so a slice shows where it starts.
inline Channels ramp(std::size_t frames, std::size_t channels) {
    Channels audio(channels, std::vector<float>(frames));
    for (std::size_t c = 0; c < channels; ++c) {
        for (std::size_t i = 0; i < frames; ++i) {
            // The first channel rises from 0 and the others fall from 0, which tells them apart.
            // The last frame is (frames - 1) / frames, so full scale is never reached.
            audio[c][i] = (c == 0 ? 1.0f : -1.0f) * static_cast<float>(i) / static_cast<float>(frames);
        }
    }
    return audio;
}

inline void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open makes the write fail too, so this one check covers both, and the test stops
    // here rather than at the reader.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// Appends the characters without the terminating zero: "RIFF" adds exactly four bytes.
inline void put(Bytes& bytes, const char* text) {
    bytes.insert(bytes.end(), text, text + std::strlen(text));
}

// Appends the word's bytes, lowest first: a 16-bit 0x1234 gives 34 12. Widening to 64 bits keeps
// the shifts defined for each word size. Callers name the type because it decides how many bytes
// are written.
template <class Word>
void putLE(Bytes& bytes, Word word) {
    for (std::size_t i = 0; i < sizeof(Word); ++i) {
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(word) >> (8 * i)));
    }
}

// Appends the word's bytes, highest first: a 16-bit 0x1234 gives 12 34. The index is unsigned, so
// the loop tests it before decrementing.
template <class Word>
void putBE(Bytes& bytes, Word word) {
    for (std::size_t i = sizeof(Word); i-- > 0;) {
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(word) >> (8 * i)));
    }
}

// Overwrites the bytes at `at` with the word (for headers that declare something else).
template <class Word>
void setLE(Bytes& bytes, std::size_t at, Word word) {
    // The vector never grows here; at() throws std::out_of_range when the word would reach past
    // its end.
    for (std::size_t i = 0; i < sizeof(Word); ++i) {
        bytes.at(at + i) = static_cast<std::uint8_t>(static_cast<std::uint64_t>(word) >> (8 * i));
    }
}

// The big-endian counterpart of setLE: for a 16-bit word byte 0 takes the bits shifted by 8 and
// byte 1 the lowest ones.
template <class Word>
void setBE(Bytes& bytes, std::size_t at, Word word) {
    for (std::size_t i = 0; i < sizeof(Word); ++i) {
        bytes.at(at + i) = static_cast<std::uint8_t>(static_cast<std::uint64_t>(word) >> (8 * (sizeof(Word) - 1 - i)));
    }
}

// A positive rate as the 80-bit extended float of an AIFF header, at `at`.
inline void setExtendedBE(Bytes& bytes, std::size_t at, double rate) {
    // Writes ten bytes: a 16-bit exponent biased by 16383, then a 64-bit mantissa whose leading 1
    // is stored. For 48000 ilogb gives 15, so the exponent field is 16398 and the mantissa is
    // 48000 * 2^48, with bit 63 set.
    const int exponent = std::ilogb(rate);
    setBE<std::uint16_t>(bytes, at, static_cast<std::uint16_t>(16383 + exponent));
    setBE<std::uint64_t>(bytes, at + 2, static_cast<std::uint64_t>(std::ldexp(rate, 63 - exponent)));
}

// Offsets in the headers these fixtures write.
constexpr std::size_t wavBitsOffset = 34;  // bits per sample, 16-bit little-endian
// 12 bytes of FORM header, 8 of chunk header, 2 of channel count and 4 of frame count come before
// it: 26.
constexpr std::size_t aiffBitsOffset = 26; // the COMM chunk's sample size, 16-bit big-endian
constexpr std::size_t aiffRateOffset = 28; // the COMM chunk's rate, 80-bit extended
// 8 bytes of file header and 12 of chunk header come before it, as the desc chunk is the first in
// a CAF file.
constexpr std::size_t cafRateOffset = 20;  // the desc chunk's rate, 64-bit float big-endian

inline Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives empty bytes, not an error.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

enum class WavSamples { pcm16, pcm24, float32 };

// The defaults give a 16-bit file with a truthful header.
struct WavOptions {
    WavSamples samples = WavSamples::pcm16;
    std::optional<std::uint32_t> statedDataSize; // a header that lies about the data's size
};

// Builds a 44-byte header followed by interleaved samples. The frame count comes from the first
// channel, so the others must be at least as long; no channels at all gives a header without data.
inline Bytes wavBytes(const Channels& audio, std::uint32_t rate, WavOptions options = {}) {
    const std::uint32_t channels = static_cast<std::uint32_t>(audio.size());
    const std::size_t frames = audio.empty() ? 0 : audio[0].size();
    const std::uint16_t bits = options.samples == WavSamples::pcm16 ? 16 : options.samples == WavSamples::pcm24 ? 24 : 32;
    const std::uint32_t dataSize = static_cast<std::uint32_t>(frames * channels * bits / 8);
    // Goes into both the RIFF and the data size, so the header agrees with itself even when it
    // lies; the samples written below do not depend on it.
    const std::uint32_t stated = options.statedDataSize.value_or(dataSize);
    Bytes bytes;
    put(bytes, "RIFF");
    // 36 is the rest of the header after this field: 4 for "WAVE", 24 for the fmt chunk and 8 for
    // the data chunk's header.
    putLE<std::uint32_t>(bytes, 36 + stated);
    put(bytes, "WAVE");
    put(bytes, "fmt ");
    putLE<std::uint32_t>(bytes, 16);
    // Format code 3 is IEEE float, 1 is integer PCM.
    putLE<std::uint16_t>(bytes, options.samples == WavSamples::float32 ? 3 : 1);
    putLE<std::uint16_t>(bytes, static_cast<std::uint16_t>(channels));
    putLE<std::uint32_t>(bytes, rate);
    // Bytes per second, then bytes per frame: 16-bit stereo at 48000 gives 192000 and 4.
    putLE<std::uint32_t>(bytes, rate * channels * bits / 8);
    putLE<std::uint16_t>(bytes, static_cast<std::uint16_t>(channels * bits / 8));
    putLE<std::uint16_t>(bytes, bits);
    put(bytes, "data");
    putLE<std::uint32_t>(bytes, stated);
    for (std::size_t i = 0; i < frames; ++i) {
        for (std::uint32_t c = 0; c < channels; ++c) {
            const float x = audio[c][i];
            switch (options.samples) {
            case WavSamples::pcm16:
                // Clamping first keeps the product within 16 bits. The cast to unsigned keeps the
                // two's complement bits, so -1 is written as FF FF.
                putLE<std::uint16_t>(bytes, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767))));
                break;
            case WavSamples::pcm24: {
                const auto v = static_cast<std::int32_t>(std::lround(std::clamp(x, -1.0f, 1.0f) * 8388607));
                // No 24-bit word type exists for putLE, so the low three bytes of the 32-bit value
                // are written by hand.
                for (int b = 0; b < 3; ++b) {
                    bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * b)));
                }
                break;
            }
            case WavSamples::float32: {
                std::uint32_t word;
                // Copies the bits without clamping or rounding, which is why float files can be
                // compared with zero tolerance.
                std::memcpy(&word, &x, 4);
                putLE(bytes, word);
                break;
            }
            }
        }
    }
    return bytes;
}

// 16-bit AIFF; `statedFrames` is what the COMM chunk claims, the sound data holds every frame.
inline Bytes aiffBytes(const Channels& audio, std::uint16_t rate, std::optional<std::uint32_t> statedFrames = {}) {
    const auto channels = static_cast<std::uint16_t>(audio.size());
    // Needs at least one channel, and the others must be as long as the first.
    const std::size_t frames = audio[0].size();
    const auto soundSize = static_cast<std::uint32_t>(frames * channels * 2);
    Bytes bytes;
    put(bytes, "FORM");
    // 4 bytes for "AIFF", 26 for the COMM chunk with its header, 16 for the SSND header with its
    // two fields, then the samples.
    putBE<std::uint32_t>(bytes, 4 + 26 + 16 + soundSize);
    put(bytes, "AIFF");
    put(bytes, "COMM");
    putBE<std::uint32_t>(bytes, 18);
    putBE<std::uint16_t>(bytes, channels);
    putBE<std::uint32_t>(bytes, statedFrames.value_or(static_cast<std::uint32_t>(frames)));
    putBE<std::uint16_t>(bytes, 16);
    // The rate as an 80-bit extended float: exponent, then the mantissa with its leading 1.
    int exponent = 0;
    // The rate must not be zero, or the loop would find no bit to bring to the top. For 8000 it
    // shifts 19 times, giving the mantissa 0xFA000000 and the exponent 16383 + 31 - 19 = 16395,
    // that is 2^12.
    std::uint32_t mantissa = rate;
    while ((mantissa & 0x80000000u) == 0) {
        mantissa <<= 1;
        ++exponent;
    }
    putBE<std::uint16_t>(bytes, static_cast<std::uint16_t>(16383 + 31 - exponent));
    putBE<std::uint32_t>(bytes, mantissa);
    // The low half of the 64-bit mantissa, zero because a 16-bit rate fits in the upper half.
    putBE<std::uint32_t>(bytes, 0);
    put(bytes, "SSND");
    // The chunk's size counts the offset and block size fields, both zero, that come before the
    // samples.
    putBE<std::uint32_t>(bytes, 8 + soundSize);
    putBE<std::uint32_t>(bytes, 0);
    putBE<std::uint32_t>(bytes, 0);
    for (std::size_t i = 0; i < frames; ++i) {
        for (std::uint16_t c = 0; c < channels; ++c) {
            putBE<std::uint16_t>(bytes, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(std::clamp(audio[c][i], -1.0f, 1.0f) * 32767))));
        }
    }
    return bytes;
}

// Writes the audio with FFmpeg's muxer `format` ("aiff", "caf", "ipod", "wav") and encoder `codec`.
inline void encodeWithFFmpeg(const std::filesystem::path& path, const char* format, AVCodecID codecId,
                             const Channels& audio, int rate) {
    // FFmpeg reports errors as negative results; this turns them into exceptions that name the
    // step.
    auto check = [](int result, const char* what) {
        if (result < 0) {
            throw std::runtime_error(std::string("FFmpeg fixture: ") + what);
        }
    };
    AVFormatContext* output = nullptr;
    // The muxer is chosen by name, so the path's extension has no say: a Sun file can be called
    // "sun.wav".
    check(avformat_alloc_output_context2(&output, nullptr, format, path.c_str()), "output");
    const AVCodec* codec = avcodec_find_encoder(codecId);
    if (codec == nullptr) {
        throw std::runtime_error("FFmpeg fixture: no encoder");
    }
    AVStream* stream = avformat_new_stream(output, nullptr);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    const int channels = static_cast<int>(audio.size());
    av_channel_layout_default(&context->ch_layout, channels);
    context->sample_rate = rate;
    // Takes the first format the encoder lists, interleaved integers for one and planar floats for
    // another; the converter below bridges the difference.
    context->sample_fmt = codec->sample_fmts[0];
    // One tick per frame, so a timestamp is simply a frame index.
    context->time_base = AVRational{1, rate};
    // Containers such as MP4 keep the codec's setup data in their header. The flag has to be set
    // before the encoder is opened, since that is when the data is produced.
    if (output->oformat->flags & AVFMT_GLOBALHEADER) {
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    check(avcodec_open2(context, codec, nullptr), "encoder");
    check(avcodec_parameters_from_context(stream->codecpar, context), "parameters");
    stream->time_base = context->time_base;
    check(avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE), "open");
    check(avformat_write_header(output, nullptr), "header");

    SwrContext* converter = nullptr;
    // Layout and rate are the same on both sides, so only the sample format changes and each call
    // gives as many frames as it takes.
    check(swr_alloc_set_opts2(&converter, &context->ch_layout, context->sample_fmt, rate, &context->ch_layout,
                              AV_SAMPLE_FMT_FLTP, rate, 0, nullptr), "converter");
    check(swr_init(converter), "converter");
    AVPacket* packet = av_packet_alloc();
    // One frame may yield no packet or several, so packets are taken until the encoder has none
    // ready.
    auto drain = [&] {
        while (avcodec_receive_packet(context, packet) == 0) {
            // Writing the header may have replaced the stream's time base, so timestamps are
            // converted from the encoder's.
            av_packet_rescale_ts(packet, context->time_base, stream->time_base);
            packet->stream_index = stream->index;
            check(av_interleaved_write_frame(output, packet), "write");
        }
    };
    // AAC takes frames of a fixed size. PCM encoders report 0, meaning that they accept any size,
    // and get 1024.
    const int chunk = context->frame_size > 0 ? context->frame_size : 1024;
    const int frames = static_cast<int>(audio[0].size());
    for (int at = 0; at < frames; at += chunk) {
        // The last chunk may be shorter: 22050 frames are 21 chunks of 1024 and one of 546.
        const int count = std::min(chunk, frames - at);
        AVFrame* frame = av_frame_alloc();
        frame->nb_samples = count;
        frame->format = context->sample_fmt;
        check(av_channel_layout_copy(&frame->ch_layout, &context->ch_layout), "layout");
        frame->sample_rate = rate;
        frame->pts = at;
        // Allocates from the sample count, format and layout, which therefore have to be set
        // above.
        check(av_frame_get_buffer(frame, 0), "buffer");
        std::vector<const std::uint8_t*> inputs;
        for (const auto& channel : audio) {
            // Points into the caller's audio without copying, one pointer per channel.
            inputs.push_back(reinterpret_cast<const std::uint8_t*>(channel.data() + at));
        }
        check(swr_convert(converter, frame->extended_data, count, inputs.data(), count), "convert");
        check(avcodec_send_frame(context, frame), "send");
        av_frame_free(&frame);
        drain();
    }
    // A null frame marks the end of input and releases the packets the encoder still holds. This
    // has to happen before the trailer, or the end of the sound would be lost.
    check(avcodec_send_frame(context, nullptr), "flush");
    drain();
    // Lets the muxer finish the file, such as sizes or an index, so the output must still be open.
    check(av_write_trailer(output), "trailer");
    av_packet_free(&packet);
    swr_free(&converter);
    avcodec_free_context(&context);
    // The I/O handle is a field of `output`, so it is closed before that context is freed.
    avio_closep(&output->pb);
    avformat_free_context(output);
}

} // namespace audio_fixtures

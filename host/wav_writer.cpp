/*
 * Buffers stereo float audio as interleaved frames in a fixed block and streams full blocks into
 * an atomically replaced WAV file. The constructor opens the file and writes a header for zero
 * frames; write fills the block and flushes it when full; commit flushes the rest, rewrites the
 * header with the final frame count and only then puts the file in place. Platform errors leave as
 * HostError through fail.
 */
#include "host/wav_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>
#include <string>

#include "host/host_error.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace orvek::host {

namespace {

// 12 bytes for RIFF and WAVE, 26 for fmt, 12 for fact and 8 for the data chunk's tag and size. The
// 50 in maximumFrames is this less the 8 bytes that the RIFF size leaves out.
constexpr std::uint32_t headerBytes = 58; // RIFF, fmt (18 bytes), fact, data chunk headers

// Low byte first whatever the processor's order, moving the caller's pointer on so that calls
// chain.
void put16(std::uint8_t*& p, std::uint16_t value) {
    *p++ = static_cast<std::uint8_t>(value);
    *p++ = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::uint8_t*& p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) *p++ = static_cast<std::uint8_t>(value >> (8 * i));
}

void putTag(std::uint8_t*& p, const char* tag) {
    std::memcpy(p, tag, 4);
    p += 4;
}

float littleEndian(float sample) {
    if constexpr (std::endian::native == std::endian::little) {
        return sample;
    } else {
        const auto bits = std::bit_cast<std::uint32_t>(sample);
        return std::bit_cast<float>((bits >> 24) | (bits >> 8 & 0xFF00u) | (bits << 8 & 0xFF0000u) | (bits << 24));
    }
}

#if defined(__x86_64__) // so little-endian
__attribute__((target("avx2"))) std::size_t interleaveAvx2(const float* left, const float* right, std::uint32_t frames,
                                                           float* out) {
    std::size_t i = 0;
    for (; i + 8 <= frames; i += 8) {
        const __m256 l = _mm256_loadu_ps(left + i), r = _mm256_loadu_ps(right + i);
        // Unpacking works within each 128-bit half, so the frames come out split; the two permutes
        // below join the low halves into frames 0 to 3 and the high halves into 4 to 7.
        const __m256 low = _mm256_unpacklo_ps(l, r), high = _mm256_unpackhi_ps(l, r); // frames 0 1 4 5, 2 3 6 7
        _mm256_storeu_ps(out + 2 * i, _mm256_permute2f128_ps(low, high, 0x20));
        _mm256_storeu_ps(out + 2 * i + 8, _mm256_permute2f128_ps(low, high, 0x31));
    }
    // The count is a multiple of eight; the caller's scalar loop takes up to seven remaining
    // frames.
    return i;
}

bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// One pass over the frames: left and right side by side, as the file holds them (eight frames a
// step where the processor has AVX2).
void interleave(const float* left, const float* right, std::uint32_t frames, float* out) {
    std::size_t i = 0;
#if defined(__x86_64__)
    if (hasAvx2()) i = interleaveAvx2(left, right, frames, out);
#endif
    for (; i < frames; ++i) {
        out[2 * i] = littleEndian(left[i]);
        out[2 * i + 1] = littleEndian(right[i]);
    }
}

} // namespace

WavWriter::WavWriter(std::filesystem::path path, std::uint32_t sampleRate)
    : path_(std::move(path)), sampleRate_(sampleRate), block_(std::make_unique<float[]>(2 * std::size_t{blockFrames})) {
    // Opened in the body, not the initializer list, so that a failure can be reported with the
    // path.
    try {
        file_.emplace(path_);
    } catch (const platform::Error& error) {
        fail("write", error);
    }
    writeHeader();
}

void WavWriter::writeHeader() {
    // Fits 32 bits because write keeps frames_ within maximumFrames: 536870905 frames give
    // 4294967240 bytes, and 50 more still fit.
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(frames_ * 8);
    std::uint8_t header[headerBytes];
    std::uint8_t* p = header;
    putTag(p, "RIFF");
    put32(p, headerBytes - 8 + dataBytes);
    putTag(p, "WAVE");
    putTag(p, "fmt ");
    put32(p, 18);
    put16(p, 3); // IEEE float
    put16(p, 2);
    put32(p, sampleRate_);
    // Bytes a second: 8 a frame, so 384000 at 48000 Hz.
    put32(p, sampleRate_ * 8);
    put16(p, 8);
    put16(p, 32);
    // Size of the format extension, none; these two bytes make the chunk 18 long instead of 16.
    put16(p, 0);
    putTag(p, "fact");
    put32(p, 4);
    put32(p, static_cast<std::uint32_t>(frames_));
    putTag(p, "data");
    put32(p, dataBytes);
    try {
        file_->writeAt(0, header);
    } catch (const platform::Error& error) {
        fail("write", error);
    }
}

void WavWriter::write(const float* left, const float* right, std::uint32_t frames) {
    // Checked before anything is copied, so a refused call leaves the block and the count as they
    // were.
    if (frames_ + frames > maximumFrames) {
        throw HostError("Could not write " + path_.string() + ": too long for a WAV file.");
    }
    std::uint32_t done = 0;
    while (done < frames) {
        // A call may straddle blocks: with 32700 frames waiting, 512 more go in as 68, a flush,
        // then 444.
        const std::uint32_t count = std::min(frames - done, blockFrames - blockFill_);
        interleave(left + done, right + done, count, block_.get() + 2 * std::size_t{blockFill_});
        blockFill_ += count;
        done += count;
        if (blockFill_ == blockFrames) flush();
    }
    frames_ += frames;
}

void WavWriter::flush() {
    if (blockFill_ == 0) return;
    try {
        file_->write(std::span(reinterpret_cast<const std::uint8_t*>(block_.get()), std::size_t{blockFill_} * 8));
    } catch (const platform::Error& error) {
        fail("write", error);
    }
    // Reached only after a successful write; on failure the block still counts as full.
    blockFill_ = 0;
}

void WavWriter::commit() {
    flush();
    writeHeader();
    try {
        file_->commit();
    } catch (const platform::Error& error) {
        fail("replace", error);
    }
}

void WavWriter::fail(const char* what, const platform::Error& error) const {
    throw HostError("Could not " + std::string(what) + " " + path_.string() + ": " + error.description());
}

} // namespace orvek::host

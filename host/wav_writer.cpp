/*
 * Writes stereo float samples to a WAV file in three stages. The constructor opens the file and
 * lays down a header that counts zero frames, write interleaves the two channels behind it and
 * adds to frames_, and commit rewrites the header from the final frames_ before putting the file
 * in place. Platform errors on the way come out of fail as a HostError that names the path.
 */
#include "host/wav_writer.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "host/host_error.h"

namespace orvek::host {

namespace {

constexpr std::uint32_t headerBytes = 58; // RIFF, fmt (18 bytes), fact, data chunk headers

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

} // namespace

WavWriter::WavWriter(std::filesystem::path path, std::uint32_t sampleRate)
    : path_(std::move(path)), sampleRate_(sampleRate) {
    try {
        file_.emplace(path_);
    } catch (const platform::Error& error) {
        fail("write", error);
    }
    writeHeader();
}

void WavWriter::writeHeader() {
    // Eight bytes a frame, two 4-byte samples. The cast cannot lose bits, as write keeps frames_
    // within maximumFrames: 536870905 frames give 4294967240 bytes, and the RIFF size, 50 more,
    // still fits 32 bits.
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
    put32(p, sampleRate_ * 8);
    put16(p, 8);
    put16(p, 32);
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
    // Checked before a byte is written; the sum is 64-bit, so it cannot wrap.
    if (frames_ + frames > maximumFrames) {
        throw HostError("Could not write " + path_.string() + ": too long for a WAV file.");
    }
    std::uint8_t block[8 * 1024];
    std::uint32_t done = 0;
    while (done < frames) {
        // The block holds 1024 frames, so 2500 frames go out as 1024, 1024 and 452.
        const std::uint32_t count = std::min<std::uint32_t>(frames - done, sizeof block / 8);
        std::uint8_t* p = block;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t bits;
            // Copying the bit pattern lets put32 emit little-endian bytes whatever the machine's
            // order.
            std::memcpy(&bits, &left[done + i], 4);
            put32(p, bits);
            std::memcpy(&bits, &right[done + i], 4);
            put32(p, bits);
        }
        try {
            file_->write(std::span(block, count * 8));
        } catch (const platform::Error& error) {
            fail("write", error);
        }
        done += count;
    }
    frames_ += frames;
}

void WavWriter::commit() {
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

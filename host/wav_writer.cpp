#include "host/wav_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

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
    const std::filesystem::path folder = path_.has_parent_path() ? path_.parent_path() : ".";
    std::string pattern = (folder / ("." + path_.filename().string() + ".XXXXXX")).string();
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0) {
        throw HostError("Could not write " + path_.string() + ": " + std::strerror(errno) + ".");
    }
    temporary_ = pattern;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(descriptor, 0666 & ~mask);
    file_ = ::fdopen(descriptor, "wb");
    if (file_ == nullptr) {
        const int error = errno;
        ::close(descriptor);
        std::filesystem::remove(temporary_);
        throw HostError("Could not write " + path_.string() + ": " + std::strerror(error) + ".");
    }
    writeHeader();
}

WavWriter::~WavWriter() {
    if (file_ != nullptr) std::fclose(file_);
    if (!committed_ && !temporary_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
}

void WavWriter::writeHeader() {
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
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(header, 1, sizeof header, file_) != sizeof header) {
        fail("write");
    }
}

void WavWriter::write(const float* left, const float* right, std::uint32_t frames) {
    if (frames_ + frames > maximumFrames) {
        throw HostError("Could not write " + path_.string() + ": too long for a WAV file.");
    }
    std::uint8_t block[8 * 1024];
    std::uint32_t done = 0;
    while (done < frames) {
        const std::uint32_t count = std::min<std::uint32_t>(frames - done, sizeof block / 8);
        std::uint8_t* p = block;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t bits;
            std::memcpy(&bits, &left[done + i], 4);
            put32(p, bits);
            std::memcpy(&bits, &right[done + i], 4);
            put32(p, bits);
        }
        if (std::fwrite(block, 1, count * 8, file_) != count * 8) fail("write");
        done += count;
    }
    frames_ += frames;
}

void WavWriter::commit() {
    writeHeader();
    if (std::fflush(file_) != 0 || ::fsync(::fileno(file_)) != 0) fail("write");
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0) fail("write");
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) fail("replace");
    committed_ = true;
}

void WavWriter::fail(const char* what) {
    const int error = errno;
    throw HostError("Could not " + std::string(what) + " " + path_.string() + ": " + std::strerror(error) + ".");
}

} // namespace orvek::host

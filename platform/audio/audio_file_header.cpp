/*
 * Recognises AIFF, AIFC and CAF by their first twelve bytes and picks the declared rate, sample
 * size and integer flag out of the header. The entry point at the end opens the file and hands the
 * descriptor either to a walk over the AIFF chunks or to one read at a fixed place for CAF. Both
 * read at explicit offsets, so no file position is shared. A failed open, a short read or an
 * unknown type ends in nullopt, not in an exception.
 */
#include "platform/audio/audio_file_header.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "platform/foundation/files.h"

namespace platform::audio {

namespace {

// Chunks looked at before the search for the format chunk gives up.
constexpr int maximumChunks = 256;

// The first byte ends up highest: 00 00 01 02 gives 258. A count above 8 would shift the leading
// bytes out.
std::uint64_t bigEndian(const std::uint8_t* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

bool is(const std::uint8_t* bytes, std::string_view tag) {
    return std::memcmp(bytes, tag.data(), 4) == 0;
}

// Reads exactly `count` bytes at `offset`.
bool readAt(int fd, std::uint64_t offset, std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        // pread may deliver fewer bytes than asked, so the loop goes on from where it stopped; a 0
        // is the end of the file and counts as failure.
        const ssize_t got = ::pread(fd, bytes, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        bytes += got;
        count -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

double finiteOrZero(double value) {
    return std::isfinite(value) && value > 0 ? value : 0;
}

// An 80-bit IEEE extended float, big-endian: sign and 15-bit exponent, 64-bit mantissa.
double extendedFloat(const std::uint8_t* bytes) {
    const auto exponent = static_cast<int>(bigEndian(bytes, 2) & 0x7FFF);
    const std::uint64_t mantissa = bigEndian(bytes + 2, 8);
    if (exponent == 0x7FFF || (bytes[0] & 0x80) != 0) {
        return 0;
    }
    // The mantissa has 63 bits below its leading one, hence the extra 63. For 44100 Hz the
    // exponent is 16398 and the mantissa 44100 * 2^48; 16398 - 16383 - 63 is -48, which gives
    // 44100 back.
    return std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
}

// The COMM chunk: channels (2), frames (4), sample size (2), rate (10), and in AIFC the
// compression type (4).
std::optional<DeclaredAudioFormat> aiffFormat(int fd, bool compressed) {
    std::uint64_t offset = 12;
    for (int chunk = 0; chunk < maximumChunks; ++chunk) {
        std::array<std::uint8_t, 8 + 22> bytes{};
        if (!readAt(fd, offset, bytes.data(), 8)) {
            return std::nullopt;
        }
        const std::uint64_t size = bigEndian(bytes.data() + 4, 4);
        if (is(bytes.data(), "COMM")) {
            const std::size_t wanted = compressed ? 22 : 18;
            // The declared size is checked too, so that bytes of the following chunk are never
            // taken for COMM fields.
            if (size < wanted || !readAt(fd, offset + 8, bytes.data() + 8, wanted)) {
                return std::nullopt;
            }
            const std::uint8_t* comm = bytes.data() + 8;
            DeclaredAudioFormat format;
            format.bitsPerSample = static_cast<std::uint32_t>(bigEndian(comm + 6, 2));
            format.sampleRate = finiteOrZero(extendedFloat(comm + 8));
            format.integerSamples = !compressed || is(comm + 18, "NONE") || is(comm + 18, "twos") ||
                                    is(comm + 18, "sowt") || is(comm + 18, "raw ");
            return format;
        }
        // Chunks are padded to an even length that the size leaves out: size 5 moves on by 14
        // bytes.
        offset += 8 + size + (size & 1);
    }
    return std::nullopt;
}

// The desc chunk, first in every CAF file: rate (8, a double), format (4), flags (4), bytes per
// packet, frames per packet, channels per frame, bits per channel (4 each).
std::optional<DeclaredAudioFormat> cafFormat(int fd) {
    std::array<std::uint8_t, 12 + 32> bytes{};
    if (!readAt(fd, 8, bytes.data(), bytes.size()) || !is(bytes.data(), "desc") || bigEndian(bytes.data() + 4, 8) < 32) {
        return std::nullopt;
    }
    const std::uint8_t* desc = bytes.data() + 12;
    double rate = 0;
    const std::uint64_t rateBits = bigEndian(desc, 8);
    // bigEndian has already put the bits in host order, so only the pattern is copied, without a
    // numeric conversion.
    std::memcpy(&rate, &rateBits, sizeof rate);
    DeclaredAudioFormat format;
    format.sampleRate = finiteOrZero(rate);
    format.bitsPerSample = static_cast<std::uint32_t>(bigEndian(desc + 28, 4));
    // Bit 0 of the lpcm flags marks float samples.
    format.integerSamples = is(desc + 8, "lpcm") && (bigEndian(desc + 12, 4) & 1) == 0;
    return format;
}

} // namespace

std::optional<DeclaredAudioFormat> readDeclaredFormat(const std::filesystem::path& path) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.isOpen()) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 12> start{};
    if (!readAt(file.get(), 0, start.data(), start.size())) {
        return std::nullopt;
    }
    if (is(start.data(), "FORM") && (is(start.data() + 8, "AIFF") || is(start.data() + 8, "AIFC"))) {
        return aiffFormat(file.get(), is(start.data() + 8, "AIFC"));
    }
    if (is(start.data(), "caff")) {
        return cafFormat(file.get());
    }
    return std::nullopt;
}

} // namespace platform::audio

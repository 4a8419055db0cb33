// Helpers of the host tests: a scratch folder and a reader for the WAV files the host writes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orvek::host::test {

// A fresh folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder() {
        // mkdtemp overwrites the six trailing X characters in place, so it needs a writable,
        // null-terminated buffer, and the string then holds the folder's real name.
        std::string pattern = (std::filesystem::temp_directory_path() / "orvek-host-test-XXXXXX").string();
        // A test without its folder could touch unrelated paths, so a failure ends the process
        // before path_ is set.
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~ScratchFolder() {
        // The error_code overload reports a failed removal instead of throwing, since an exception
        // leaving a destructor would terminate the test run.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would share the path, and whichever object died first would delete the folder under
    // the other.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const char* name) const { return path_ / name; }

    // Lists the direct entries only, folders and special files included, in whatever order the
    // system gives, so sort before comparing names.
    std::vector<std::string> names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

private:
    std::filesystem::path path_;
};

// A file that cannot be opened reads as an empty vector, the same as an empty file.
inline std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream stream(path, std::ios::binary);
    stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A 32-bit float stereo WAV as the host writes it; `valid` is false for anything else.
struct Wav {
    bool valid = false;
    std::uint32_t sampleRate = 0;
    std::vector<float> left, right;

    // The top byte is widened to unsigned first, because shifting an int by 24 could reach its
    // sign bit.
    static std::uint32_t le32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
    static std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

    static Wav read(const std::filesystem::path& path) {
        const std::vector<std::uint8_t> bytes = readBytes(path);
        Wav wav;
        // Offsets follow one fixed layout: 12 bytes of RIFF header, 26 of fmt, 12 of fact and 8 of
        // data header make 58. The size test comes first so that the later reads stay in bounds.
        // The frame count in fact times 8 must equal the data size: 768000 frames need 6144000
        // bytes.
        if (bytes.size() < 58 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
            std::memcmp(bytes.data() + 8, "WAVEfmt ", 8) != 0 || le32(&bytes[4]) != bytes.size() - 8 ||
            le16(&bytes[20]) != 3 || le16(&bytes[22]) != 2 || le16(&bytes[34]) != 32 ||
            std::memcmp(bytes.data() + 38, "fact", 4) != 0 || std::memcmp(bytes.data() + 50, "data", 4) != 0 ||
            le32(&bytes[54]) != bytes.size() - 58 || le32(&bytes[46]) * 8 != bytes.size() - 58) {
            return wav;
        }
        wav.sampleRate = le32(&bytes[24]);
        // A frame is two 4-byte samples, left then right.
        for (std::size_t at = 58; at + 8 <= bytes.size(); at += 8) {
            float left, right;
            const std::uint32_t l = le32(&bytes[at]), r = le32(&bytes[at + 4]);
            std::memcpy(&left, &l, 4);
            std::memcpy(&right, &r, 4);
            wav.left.push_back(left);
            wav.right.push_back(right);
        }
        wav.valid = true;
        return wav;
    }

    // Covers the half-open range from begin to end, clamped to the shorter channel. An empty range
    // or one past the end gives 0, so check the length as well before taking 0 for silence.
    float peak(std::size_t begin = 0, std::size_t end = SIZE_MAX) const {
        const std::size_t stop = std::min({end, left.size(), right.size()});
        if (begin >= stop) return 0;
        float peak = 0;
        auto r = right.begin() + static_cast<std::ptrdiff_t>(begin);
        for (auto l = left.begin() + static_cast<std::ptrdiff_t>(begin); l != left.begin() + static_cast<std::ptrdiff_t>(stop); ++l, ++r) {
            peak = std::max({peak, std::abs(*l), std::abs(*r)});
        }
        return peak;
    }
};

} // namespace orvek::host::test

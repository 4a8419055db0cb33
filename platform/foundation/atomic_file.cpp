#include "platform/foundation/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "platform/foundation/file_error.h"
#include "platform/foundation/files.h"

namespace platform {

namespace {

std::string temporaryName(const std::filesystem::path& path) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    static constexpr char hex[] = "0123456789abcdef";
    std::string suffix;
    auto value = random();
    for (int i = 0; i < 16; ++i, value >>= 4) {
        suffix.push_back(hex[value & 0xF]);
    }
    return "." + path.filename().string() + "." + suffix + ".tmp";
}

// Creates a new temporary file beside `path`; mode 0666 lets the umask decide the permissions.
FileDescriptor createTemporary(const std::filesystem::path& path, std::filesystem::path& created) {
    for (int attempt = 0;; ++attempt) {
        created = path.parent_path() / temporaryName(path);
        try {
            int fd;
            do {
                fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            } while (fd < 0 && errno == EINTR);
            if (fd < 0) {
                throw PosixError::last();
            }
            return FileDescriptor(fd);
        } catch (const PosixError& error) {
            if (error.code() != EEXIST || attempt >= 16) {
                throw;
            }
        }
    }
}

void writeAll(const FileDescriptor& file, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw PosixError::last();
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

} // namespace

void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    const std::filesystem::path target = path.has_parent_path() ? path : std::filesystem::path(".") / path;
    std::filesystem::path temporary;
    FileDescriptor file = createTemporary(target, temporary);
    try {
        writeAll(file, bytes);
        if (::fsync(file.get()) != 0) {
            throw PosixError::last();
        }
        if (::close(file.release()) != 0) {
            throw PosixError::last();
        }
        if (::rename(temporary.c_str(), target.c_str()) != 0) {
            throw PosixError::last();
        }
    } catch (...) {
        file = FileDescriptor();
        ::unlink(temporary.c_str());
        throw;
    }
    // Make the rename itself durable; a folder that cannot be synced changes nothing.
    const int folder = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

} // namespace platform

// Thin POSIX file calls that throw PosixError with the call's errno.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include <fcntl.h>

#include "platform/foundation/bytes.h"

namespace platform {

// Owns an open file descriptor; closing ignores errors.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int get() const noexcept { return fd_; }
    bool isOpen() const noexcept { return fd_ >= 0; }
    int release() noexcept;

private:
    int fd_ = -1;
};

struct FileStatus {
    bool isRegularFile = false;
    bool isDirectory = false;
    std::uint64_t size = 0;
};

// Opens without following a symbolic link in the last component (ELOOP when it is one),
// closed on exec. `flags` are the access mode and further open flags.
FileDescriptor openNoFollow(const std::filesystem::path& path, int flags = O_RDONLY | O_NONBLOCK);

FileStatus fileStatus(const FileDescriptor& file);

// One read call into `buffer` (retried when interrupted); returns the bytes read, 0 at the end.
std::size_t readSome(const FileDescriptor& file, std::span<std::uint8_t> buffer);

// Reads until `count` bytes, or fewer at the end of the file.
Bytes readUpTo(const FileDescriptor& file, std::size_t count);

// Creates the folder and any missing intermediate folders; an existing folder is fine.
void createDirectories(const std::filesystem::path& path);

} // namespace platform

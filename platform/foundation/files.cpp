/*
 * Wraps POSIX descriptors and calls so that failures become PosixError and descriptors are closed
 * by their owner. openNoFollow yields a FileDescriptor that fileStatus, readSome and readUpTo then
 * borrow without closing it.
 */
#include "platform/foundation/files.h"

#include <cerrno>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/file_error.h"

namespace platform {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        // The descriptor held so far is closed before the other's is taken over, or it would leak.
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = other.release();
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

int FileDescriptor::release() noexcept {
    const int fd = fd_;
    // -1 marks the object as empty, so its destructor leaves the descriptor to the caller.
    fd_ = -1;
    return fd;
}

FileDescriptor openNoFollow(const std::filesystem::path& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        throw PosixError::last();
    }
    return FileDescriptor(fd);
}

FileStatus fileStatus(const FileDescriptor& file) {
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        throw PosixError::last();
    }
    FileStatus status;
    status.isRegularFile = S_ISREG(info.st_mode);
    status.isDirectory = S_ISDIR(info.st_mode);
    // A negative size would turn into a huge unsigned number, so it counts as 0.
    status.size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    return status;
}

std::size_t readSome(const FileDescriptor& file, std::span<std::uint8_t> buffer) {
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            throw PosixError::last();
        }
    }
}

Bytes readUpTo(const FileDescriptor& file, std::size_t count) {
    Bytes bytes(count);
    std::size_t total = 0;
    while (total < count) {
        // A read may return less than asked: with count 10 and reads of 4 and 6, the second starts
        // at offset 4.
        const std::size_t got = readSome(file, std::span(bytes).subspan(total));
        if (got == 0) {
            break;
        }
        total += got;
    }
    // Cuts off the unread zero bytes when the file ended early.
    bytes.resize(total);
    return bytes;
}

void createDirectories(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) {
        throw PosixError(error.value());
    }
}

} // namespace platform

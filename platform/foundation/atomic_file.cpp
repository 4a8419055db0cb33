/*
 * Replaces a file by building a new one in the same folder and renaming it over the destination.
 * The constructor opens the folder and the new file, write and writeAt fill it, and commit syncs,
 * names, closes and renames it in that order. The later steps work relative to the folder's
 * descriptor, so they stay in the folder first opened even if its path changes meanwhile. An
 * AtomicFileWriter destroyed before a successful commit discards what it wrote.
 */
#include "platform/foundation/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/file_error.h"

namespace platform {

namespace {

// ".orvek-" and 12 hex digits and ".tmp": fits wherever the destination's name fits.
std::string temporaryName() {
    // One generator per thread, so concurrent writers need no lock around it.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    static constexpr char hex[] = "0123456789abcdef";
    std::string name = ".orvek-";
    auto value = random();
    // Each digit takes the low four bits and shifts them out: a value ending in 0x2F gives "f",
    // then "2". Twelve rounds use 48 of the 64 bits.
    for (int i = 0; i < 12; ++i, value >>= 4) {
        name.push_back(hex[value & 0xF]);
    }
    return name + ".tmp";
}

// Repeats a call that a signal interrupted. Other failures are returned with errno untouched, for
// the caller to examine.
template <class Call>
int retried(Call call) {
    int result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

void check(int result) {
    if (result < 0) {
        throw PosixError::last();
    }
}

// The folder, readable where allowed so that it can be synced.
FileDescriptor openFolder(const std::filesystem::path& folder) {
    int fd = retried([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    // A folder that may be searched but not read can still serve as the base of the *at calls
    // through O_PATH. Such a descriptor cannot be synced, which commit tolerates.
    if (fd < 0 && errno == EACCES) {
        fd = retried([&] { return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
    }
    check(fd);
    return FileDescriptor(fd);
}

// Gives the open file a fresh temporary name in the folder, trying a few names.
template <class Create>
std::string createNamed(Create create) {
    // Only a name collision leads to another try, and the 17th collision (attempt 16) is thrown.
    // The callback must leave errno set when it returns nonzero.
    for (int attempt = 0;; ++attempt) {
        std::string name = temporaryName();
        if (create(name) == 0) {
            return name;
        }
        if (errno != EEXIST || attempt >= 16) {
            throw PosixError::last();
        }
    }
}

} // namespace

NotRegularFileError::NotRegularFileError(const std::filesystem::path& path)
    : Error("'" + path.string() + "' is not a regular file.") {}

AtomicFileWriter::AtomicFileWriter(const std::filesystem::path& path) : path_(path) {
    // A bare "a.txt" has no parent path to open, so it becomes "./a.txt" with the parent ".".
    const std::filesystem::path target = path.has_parent_path() ? path : std::filesystem::path(".") / path;
    name_ = target.filename().string();
    // A path ending in a slash has an empty file name and is reported as a folder, like "." and
    // "..".
    if (name_.empty() || name_ == "." || name_ == "..") {
        throw PosixError(EISDIR);
    }
    folder_ = openFolder(target.parent_path());
    checkDestination();
    // mode 0666 lets the umask decide the permissions.
    int fd = retried([&] { return ::openat(folder_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666); });
    // These errors mean that unnamed files are not supported here. Others, such as a full disk, go
    // on to the check below.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // O_EXCL ensures that an existing file is never opened under the chosen name; the
        // resulting EEXIST makes createNamed pick another.
        temporaryName_ = createNamed([&](const std::string& name) {
            fd = retried([&] {
                return ::openat(folder_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            });
            return fd < 0 ? -1 : 0;
        });
    }
    check(fd);
    file_ = FileDescriptor(fd);
}

AtomicFileWriter::~AtomicFileWriter() {
    // Closing is enough to make an unnamed file vanish; only a named one must also be unlinked.
    file_ = FileDescriptor();
    if (!committed_) {
        removeNamed();
    }
}

void AtomicFileWriter::checkDestination() const {
    struct stat status {};
    if (::fstatat(folder_.get(), name_.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        // A destination that does not exist yet is fine: the rename will create it.
        if (errno != ENOENT) {
            throw PosixError::last();
        }
        return;
    }
    if (S_ISDIR(status.st_mode)) {
        throw PosixError(EISDIR);
    }
    if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
        throw NotRegularFileError(path_);
    }
}

void AtomicFileWriter::removeNamed() noexcept {
    // An empty name means there is nothing in the folder to remove, so repeated calls do nothing.
    if (!temporaryName_.empty()) {
        ::unlinkat(folder_.get(), temporaryName_.c_str(), 0);
        temporaryName_.clear();
    }
}

// size_ is the furthest end reached, not the last position. After 100 bytes, writeAt(0, 8 bytes)
// leaves it at 100 and the next write continues there.
void AtomicFileWriter::write(std::span<const std::uint8_t> bytes) { writeAt(size_, bytes); }

void AtomicFileWriter::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    // pwrite may take only part of the bytes, so the loop moves on by what was written.
    while (!bytes.empty()) {
        const ssize_t written = ::pwrite(file_.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw PosixError::last();
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
        size_ = std::max(size_, offset);
    }
}

void AtomicFileWriter::commit() {
    // The contents must reach the disk before the rename, or a crash could leave the destination's
    // name on an incomplete file.
    check(::fsync(file_.get()));
    if (temporaryName_.empty()) {
        // An unnamed file gets a name only now, complete: linkat cannot replace, so it is linked
        // under a temporary name and renamed over the destination.
        const std::string self = "/proc/self/fd/" + std::to_string(file_.get());
        temporaryName_ = createNamed([&](const std::string& name) {
            int result = ::linkat(AT_FDCWD, self.c_str(), folder_.get(), name.c_str(), AT_SYMLINK_FOLLOW);
            if (result != 0 && errno == ENOENT) { // no /proc: needs the capability to link by descriptor
                result = ::linkat(file_.get(), "", folder_.get(), name.c_str(), AT_EMPTY_PATH);
            }
            return result;
        });
    }
    try {
        // The descriptor is released first, so that the destructor does not close it a second
        // time, even when close reports an error.
        if (::close(file_.release()) != 0) {
            throw PosixError::last();
        }
        // The destination may have changed since the constructor looked at it.
        checkDestination();
        check(::renameat(folder_.get(), temporaryName_.c_str(), folder_.get(), name_.c_str()));
    } catch (...) {
        removeNamed();
        throw;
    }
    // The rename used up the temporary name, so the destructor must not try to unlink it.
    temporaryName_.clear();
    committed_ = true;
    // Make the rename itself durable; a folder that cannot be synced changes nothing.
    ::fsync(folder_.get());
}

void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    AtomicFileWriter writer(path);
    writer.write(bytes);
    writer.commit();
}

} // namespace platform

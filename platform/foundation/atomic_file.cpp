#include "platform/foundation/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/file_error.h"

namespace platform {

namespace {

constexpr std::string_view temporaryPrefix = ".orvek-";
constexpr std::string_view temporarySuffix = ".tmp";
constexpr std::size_t temporaryDigits = 12;
constexpr std::string_view hexDigits = "0123456789abcdef";

// ".orvek-" and 12 hex digits and ".tmp": fits wherever the destination's name fits.
std::string temporaryName() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    std::string name(temporaryPrefix);
    auto value = random();
    for (std::size_t i = 0; i < temporaryDigits; ++i, value >>= 4) {
        name.push_back(hexDigits[value & 0xF]);
    }
    return name.append(temporarySuffix);
}

bool isTemporaryName(std::string_view name) {
    if (name.size() != temporaryPrefix.size() + temporaryDigits + temporarySuffix.size() ||
        !name.starts_with(temporaryPrefix) || !name.ends_with(temporarySuffix)) {
        return false;
    }
    const std::string_view digits = name.substr(temporaryPrefix.size(), temporaryDigits);
    return digits.find_first_not_of(hexDigits) == std::string_view::npos;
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

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A writer holds an exclusive lock on its file for as long as the file may carry a temporary
// name, so that other writers leave the name alone. Where the file system has no locks, no one
// can take one and no one removes the name.
void lockWhileNamed(int fd) {
    retried([&] { return ::flock(fd, LOCK_EX); });
}

// True while `name` in the folder is still the open file.
bool stillNamed(int folder, const std::string& name, int fd) {
    struct stat named {}, opened {};
    return ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &opened) == 0 &&
           sameFile(named, opened);
}

// Removes a temporary file that a writer killed between naming and renaming it left behind:
// only a regular file under a name of our pattern whose lock no live writer holds.
void removeIfStale(int folder, const char* name) noexcept {
    struct stat named {};
    if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) {
        return;
    }
    const FileDescriptor file(
        retried([&] { return ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); }));
    struct stat opened {};
    if (!file.isOpen() || ::fstat(file.get(), &opened) != 0 || !sameFile(named, opened) ||
        ::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        return;
    }
    if (stillNamed(folder, name, file.get())) {
        ::unlinkat(folder, name, 0);
    }
}

void removeStaleTemporaries(int folder) noexcept {
    const int listing = retried([&] { return ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (listing < 0) {
        return; // a folder that cannot be listed keeps what it holds
    }
    DIR* entries = ::fdopendir(listing);
    if (entries == nullptr) {
        ::close(listing);
        return;
    }
    while (const dirent* entry = ::readdir(entries)) {
        if (isTemporaryName(entry->d_name)) {
            removeIfStale(folder, entry->d_name);
        }
    }
    ::closedir(entries);
}

// Links the open file into the folder under `name`; fails with EEXIST when the name is taken.
int linkAs(int fd, int folder, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    int result = ::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW);
    if (result != 0 && errno == ENOENT) { // no /proc: needs the capability to link by descriptor
        result = ::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH);
    }
    return result;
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
    const std::filesystem::path target = path.has_parent_path() ? path : std::filesystem::path(".") / path;
    name_ = target.filename().string();
    if (name_.empty() || name_ == "." || name_ == "..") {
        throw PosixError(EISDIR);
    }
    folder_ = openFolder(target.parent_path());
    checkDestination();
    removeStaleTemporaries(folder_.get());
    // mode 0666 lets the umask decide the permissions.
    int fd = retried([&] { return ::openat(folder_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666); });
    if (fd >= 0) {
        lockWhileNamed(fd);
    } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
        temporaryName_ = createNamed([&](const std::string& name) {
            fd = retried([&] {
                return ::openat(folder_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            });
            if (fd < 0) {
                return -1;
            }
            lockWhileNamed(fd);
            if (!stillNamed(folder_.get(), name, fd)) { // another writer took it for stale before the lock
                ::close(fd);
                fd = -1;
                errno = EEXIST;
                return -1;
            }
            return 0;
        });
    }
    check(fd);
    file_ = FileDescriptor(fd);
}

AtomicFileWriter::~AtomicFileWriter() {
    if (!committed_) {
        removeNamed(); // while the file is still open and locked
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
    check(::fsync(file_.get()));
    // A second descriptor keeps the lock and the file open for linking, so that closing the
    // first one still reports its error before anything is named.
    const FileDescriptor held(retried([&] { return ::fcntl(file_.get(), F_DUPFD_CLOEXEC, 0); }));
    check(held.get());
    try {
        if (::close(file_.release()) != 0) {
            throw PosixError::last();
        }
        const bool unnamed = temporaryName_.empty();
        // A new destination takes the unnamed file directly: nothing to rename, nothing left behind.
        if (!unnamed || linkAs(held.get(), folder_.get(), name_) != 0) {
            if (unnamed) {
                if (errno != EEXIST) {
                    throw PosixError::last();
                }
                // linkat cannot replace: the file is linked under a temporary name and renamed
                // over the destination.
                temporaryName_ = createNamed(
                    [&](const std::string& name) { return linkAs(held.get(), folder_.get(), name); });
            }
            checkDestination();
            check(::renameat(folder_.get(), temporaryName_.c_str(), folder_.get(), name_.c_str()));
        }
    } catch (...) {
        removeNamed();
        throw;
    }
    temporaryName_.clear();
    committed_ = true;
    // Make the new name durable; a folder that cannot be synced changes nothing.
    ::fsync(folder_.get());
}

void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    AtomicFileWriter writer(path);
    writer.write(bytes);
    writer.commit();
}

} // namespace platform

// Atomic file writes: readers see the old file or the new one, never a part, and a process
// killed while writing leaves nothing behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "platform/foundation/error.h"
#include "platform/foundation/files.h"

namespace platform {

// The destination exists and is neither a regular file nor a symbolic link (a device, a FIFO,
// a socket): it is never replaced.
class NotRegularFileError : public Error {
public:
    explicit NotRegularFileError(const std::filesystem::path& path);
};

// Writes a new file in the folder of `path` and puts it in place of whatever file is there once
// complete (a symbolic link is replaced, not followed). The file is unnamed until it is
// complete (O_TMPFILE) and then takes the destination's name directly when that is free. To
// replace a file, or where the file system refuses unnamed files, it carries a temporary name
// in the folder (".orvek-" and 12 hex digits and ".tmp") until it is renamed, and holds a lock on
// it meanwhile. A writer removes such names on failure, and when it starts it removes those in
// its folder that a killed writer left: regular files of that pattern that no writer locks.
class AtomicFileWriter {
public:
    // Checks the destination and opens the new file. The folder must exist. Throws PosixError
    // (EISDIR for a folder at `path`) or NotRegularFileError.
    explicit AtomicFileWriter(const std::filesystem::path& path);
    // Discards the new file unless committed.
    ~AtomicFileWriter();

    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Appends bytes after the last byte written. Throws PosixError.
    void write(std::span<const std::uint8_t> bytes);
    // Overwrites bytes already written, at `offset`. Throws PosixError.
    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);

    // Flushes the file to disk, puts it in place and makes that durable. Throws PosixError or
    // NotRegularFileError; the destination is then unchanged.
    void commit();

private:
    void checkDestination() const;
    void removeNamed() noexcept;

    std::filesystem::path path_;
    std::string name_;         // the destination's name in the folder
    FileDescriptor folder_;
    FileDescriptor file_;
    std::string temporaryName_; // while the file has a temporary name in the folder
    std::uint64_t size_ = 0;
    bool committed_ = false;
};

// Writes the bytes atomically to `path` with an AtomicFileWriter. Throws PosixError or
// NotRegularFileError; on failure nothing is left behind.
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

} // namespace platform

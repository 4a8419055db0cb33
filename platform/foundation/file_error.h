// File errors: the platform's file error codes, and POSIX errors that keep their errno.
#pragma once

#include <string_view>

#include "platform/foundation/error.h"

namespace platform {

class FileError : public Error {
public:
    enum class Code {
        fileReadCorruptFile,
        fileReadTooLarge,
        fileWriteOutOfSpace,
        fileWriteUnknown,
    };

    explicit FileError(Code code);

    using Error::description;

    Code code() const noexcept { return code_; }

    static std::string_view description(Code code) noexcept;

    static FileError fileReadCorruptFile() { return FileError(Code::fileReadCorruptFile); }
    static FileError fileReadTooLarge() { return FileError(Code::fileReadTooLarge); }
    static FileError fileWriteOutOfSpace() { return FileError(Code::fileWriteOutOfSpace); }
    static FileError fileWriteUnknown() { return FileError(Code::fileWriteUnknown); }

private:
    Code code_;
};

// A failed POSIX call. A number that is no known error code becomes EIO.
class PosixError : public Error {
public:
    explicit PosixError(int code);

    int code() const noexcept { return code_; }

    // From the current errno.
    static PosixError last();

private:
    PosixError(int code, int);
    int code_;
};

} // namespace platform

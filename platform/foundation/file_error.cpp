/*
 * Supplies the text of file errors: a fixed sentence for each FileError code, and the C library's
 * description of the errno for a PosixError.
 */
#include "platform/foundation/file_error.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {

namespace {

int knownCode(int code) {
    // strerrordesc_np returns null for an unknown number, from which no string can be built.
    return code > 0 && strerrordesc_np(code) != nullptr ? code : EIO;
}

} // namespace

FileError::FileError(Code code) : Error(std::string(description(code))), code_(code) {}

std::string_view FileError::description(Code code) noexcept {
    switch (code) {
    case Code::fileReadCorruptFile:
        return "The file could not be opened because it is damaged or in an unknown format.";
    case Code::fileReadTooLarge:
        return "The file could not be opened because it is too large.";
    case Code::fileWriteOutOfSpace:
        return "The file could not be saved because there is not enough space.";
    case Code::fileWriteUnknown:
        break;
    }
    return "The file could not be saved.";
}

// The private constructor receives the checked code, so text and code agree; its unused int only
// tells the two overloads apart.
PosixError::PosixError(int code) : PosixError(knownCode(code), 0) {}

PosixError::PosixError(int code, int)
    : Error(std::string(strerrordesc_np(code)) + "."), code_(code) {}

PosixError PosixError::last() { return PosixError(errno); }

} // namespace platform

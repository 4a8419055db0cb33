/*
 * Checks that the two error types keep a usable code and description, and that PosixError can be
 * caught as platform::Error.
 */
#include "platform/foundation/file_error.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace {

using platform::FileError;
using platform::PosixError;

TEST(FileError, CarriesItsCodeAndADescription) {
    for (const auto code : {FileError::Code::fileReadCorruptFile, FileError::Code::fileReadTooLarge,
                            FileError::Code::fileWriteOutOfSpace, FileError::Code::fileWriteUnknown}) {
        const FileError error(code);
        EXPECT_EQ(error.code(), code);
        EXPECT_FALSE(error.description().empty());
        // what() and description() have to carry the same text, so handlers for either interface
        // report the same message.
        EXPECT_STREQ(error.what(), error.description().c_str());
    }
    EXPECT_EQ(FileError::fileReadCorruptFile().code(), FileError::Code::fileReadCorruptFile);
    EXPECT_NE(FileError::fileReadCorruptFile().description(), FileError::fileWriteUnknown().description());
}

// A number that is no known errno, whether zero, negative or too large, becomes EIO, description
// included. So code() never returns 0, and 0 stays free to mean success.
TEST(PosixError, KeepsKnownCodesAndTurnsOthersIntoEIO) {
    EXPECT_EQ(PosixError(ENOENT).code(), ENOENT);
    EXPECT_EQ(PosixError(ENOENT).description(), "No such file or directory.");
    EXPECT_EQ(PosixError(ELOOP).code(), ELOOP);
    EXPECT_EQ(PosixError(0).code(), EIO);
    EXPECT_EQ(PosixError(-3).code(), EIO);
    EXPECT_EQ(PosixError(99999).code(), EIO);
    EXPECT_EQ(PosixError(99999).description(), PosixError(EIO).description());
}

TEST(PosixError, IsAPlatformError) {
    try {
        throw PosixError(EACCES);
    } catch (const platform::Error& error) {
        EXPECT_EQ(error.description(), "Permission denied.");
    }
}

} // namespace

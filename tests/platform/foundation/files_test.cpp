#include "platform/foundation/atomic_file.h"
#include "platform/foundation/file_error.h"
#include "platform/foundation/files.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

int errnoOf(auto&& call) {
    try {
        call();
    } catch (const platform::PosixError& error) {
        return error.code();
    }
    return 0;
}

TEST(OpenNoFollow, KeepsTheErrnoOfAFailedOpen) {
    TempFolder folder;
    writeText(folder.path() / "file", "data");
    fs::create_symlink(folder.path() / "file", folder.path() / "link");

    EXPECT_EQ(errnoOf([&] { platform::openNoFollow(folder.path() / "link"); }), ELOOP);
    EXPECT_EQ(errnoOf([&] { platform::openNoFollow(folder.path() / "absent"); }), ENOENT);
    EXPECT_EQ(errnoOf([&] { platform::openNoFollow(folder.path() / "file" / "below"); }), ENOTDIR);
}

TEST(OpenNoFollow, ReadsAFileAndReportsItsType) {
    TempFolder folder;
    writeText(folder.path() / "file", "hello");
    const auto file = platform::openNoFollow(folder.path() / "file");
    const auto status = platform::fileStatus(file);
    EXPECT_TRUE(status.isRegularFile);
    EXPECT_EQ(status.size, 5u);
    const auto bytes = platform::readUpTo(file, 100);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "hello");

    const auto directory = platform::openNoFollow(folder.path());
    EXPECT_TRUE(platform::fileStatus(directory).isDirectory);
    EXPECT_FALSE(platform::fileStatus(directory).isRegularFile);
}

TEST(CreateDirectories, CreatesIntermediatesAndAcceptsAnExistingFolder) {
    TempFolder folder;
    const fs::path nested = folder.path() / "a" / "b" / "c";
    platform::createDirectories(nested);
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_NO_THROW(platform::createDirectories(nested));

    writeText(folder.path() / "file", "x");
    EXPECT_NE(errnoOf([&] { platform::createDirectories(folder.path() / "file" / "sub"); }), 0);
}

TEST(WriteFileAtomically, CreatesAndReplacesLeavingNoTemporaryFile) {
    TempFolder folder;
    const fs::path target = folder.path() / "target.bin";
    platform::writeFileAtomically(target, bytesOf("first"));
    EXPECT_EQ(readText(target), "first");

    // The old contents stay readable through an open descriptor: the file is replaced, not rewritten.
    const auto old = platform::openNoFollow(target);
    platform::writeFileAtomically(target, bytesOf("second, longer"));
    EXPECT_EQ(readText(target), "second, longer");
    const auto oldBytes = platform::readUpTo(old, 100);
    EXPECT_EQ(std::string(oldBytes.begin(), oldBytes.end()), "first");

    platform::writeFileAtomically(target, {});
    EXPECT_EQ(readText(target), "");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"target.bin"});
}

TEST(WriteFileAtomically, ReplacesASymbolicLinkInsteadOfWritingThroughIt) {
    TempFolder folder;
    writeText(folder.path() / "victim", "keep");
    fs::create_symlink(folder.path() / "victim", folder.path() / "target");
    platform::writeFileAtomically(folder.path() / "target", bytesOf("new"));
    EXPECT_FALSE(fs::is_symlink(folder.path() / "target"));
    EXPECT_EQ(readText(folder.path() / "target"), "new");
    EXPECT_EQ(readText(folder.path() / "victim"), "keep");
}

TEST(WriteFileAtomically, FailsWithErrnoAndLeavesNothingBehind) {
    TempFolder folder;
    EXPECT_EQ(errnoOf([&] { platform::writeFileAtomically(folder.path() / "absent" / "f", bytesOf("x")); }),
              ENOENT);

    // A folder in the way: the rename fails, the folder stays and the temporary file is removed.
    fs::create_directory(folder.path() / "occupied");
    EXPECT_NE(errnoOf([&] { platform::writeFileAtomically(folder.path() / "occupied", bytesOf("x")); }), 0);
    EXPECT_TRUE(fs::is_directory(folder.path() / "occupied"));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"occupied"});
}

} // namespace

/*
 * Exercises the file layer on real files: opening without following links, creating folders, and
 * replacing a file whole. Each test works in its own TempFolder. Tests of replacement compare
 * contents and often the exact list of names left, so a stray temporary file fails them. Writers
 * commit in this process, are dropped uncommitted, or run in a child process that is killed while
 * writing or held at its rename. The last test plants lookalike names to check which of them a new
 * writer clears away.
 */
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/file_error.h"
#include "platform/foundation/files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <span>
#include <string>
#include <vector>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "rename_trap.h"
#include "support/kill_while_writing.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The span points into text and owns nothing. A literal argument makes a temporary string that
// lives until the end of the full expression, so the result can be passed on directly but must not
// be stored.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Gives the errno carried by a PosixError, or 0 when the call throws nothing. Other exception
// types pass through and fail the test, so a nonzero result also proves which type was thrown.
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

    // The link's target exists, so ELOOP can come only from refusing the link itself.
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

    // An empty span still replaces the file, with an empty one; it is not taken as nothing to do.
    platform::writeFileAtomically(target, {});
    EXPECT_EQ(readText(target), "");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"target.bin"});
}

TEST(WriteFileAtomically, ReplacesASymbolicLinkInsteadOfWritingThroughIt) {
    TempFolder folder;
    writeText(folder.path() / "victim", "keep");
    fs::create_symlink(folder.path() / "victim", folder.path() / "target");
    // Replacing acts on the directory entry, so the link gives way to a regular file and the file
    // it pointed to is untouched.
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

TEST(WriteFileAtomically, NeverReplacesWhatIsNotARegularFile) {
    TempFolder folder;
    const fs::path fifo = folder.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THROW(platform::writeFileAtomically(fifo, bytesOf("x")), platform::NotRegularFileError);
    EXPECT_THROW(platform::AtomicFileWriter{fifo}, platform::NotRegularFileError) << "refused before writing";
    EXPECT_TRUE(fs::is_fifo(fifo));

    // A FIFO that appears while the file is written is not replaced either.
    const fs::path late = folder.path() / "late";
    // Nothing is at this path yet, so the constructor accepts it. commit() has to look again,
    // since the FIFO is made in between.
    platform::AtomicFileWriter writer(late);
    writer.write(bytesOf("x"));
    ASSERT_EQ(::mkfifo(late.c_str(), 0600), 0);
    EXPECT_THROW(writer.commit(), platform::NotRegularFileError);
    EXPECT_TRUE(fs::is_fifo(late));
    EXPECT_EQ(folder.names().size(), 2u) << "no temporary file is left";
}

TEST(WriteFileAtomically, ANameThatFitsTheFolderFitsWhileWriting) {
    TempFolder folder;
    // NAME_MAX is the longest name a folder entry may have, so a temporary name formed by adding
    // to the target's name would fail with ENAMETOOLONG.
    const fs::path target = folder.path() / std::string(std::size_t{NAME_MAX}, 'n');
    platform::writeFileAtomically(target, bytesOf("long"));
    EXPECT_EQ(readText(target), "long");
}

TEST(AtomicFileWriter, TheFileHasNoNameUntilCommitted) {
    TempFolder folder;
    const fs::path target = folder.path() / "out.wav";
    writeText(target, "old");
    {
        platform::AtomicFileWriter writer(target);
        writer.write(bytesOf("0123456789"));
        // writeAt() changes bytes 2 and 3 and leaves the append position alone: 0123456789 becomes
        // 01ab456789, and the next write() puts the ! at offset 10, not at 4.
        writer.writeAt(2, bytesOf("ab"));
        writer.write(bytesOf("!"));
        EXPECT_EQ(folder.names(), std::vector<std::string>{"out.wav"});
        EXPECT_EQ(readText(target), "old");
        writer.commit();
    }
    EXPECT_EQ(readText(target), "01ab456789!");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"out.wav"});

    { // discarded without a commit
        platform::AtomicFileWriter writer(target);
        writer.write(bytesOf("never"));
    }
    EXPECT_EQ(readText(target), "01ab456789!");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"out.wav"});
}

TEST(AtomicFileWriter, AKilledWriterLeavesTheOldFileAndNothingElse) {
    TempFolder folder;
    const fs::path target = folder.path() / "state.plist";
    writeText(target, "old");
    // The writer signals after its first 1 MiB and still has 64 MiB to write, so that the kill
    // lands in the middle. It never calls commit(), so the old text must survive whichever block
    // it dies in.
    EXPECT_TRUE(::test::killWhileWriting([&](const std::function<void()>& begun) {
        platform::AtomicFileWriter writer(target);
        const std::string block(1 << 20, 'x');
        writer.write(bytesOf(block));
        begun();
        for (int i = 0; i < 64; ++i) writer.write(bytesOf(block));
    }));
    EXPECT_EQ(readText(target), "old");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"state.plist"});
}

// kill -9 at the one moment a replacing file carries a temporary name: the next writer into the
// folder removes that name, but never the name of a writer still alive.
TEST(AtomicFileWriter, TemporaryNamesOfKilledWritersGoThoseOfLiveWritersStay) {
    using Outcome = test::RenameTrap::Outcome;
    TempFolder folder;
    const fs::path target = folder.path() / "take.mid";
    writeText(target, "old");
    const auto replaceWith = [&](const std::string& text) {
        return [&target, text] { platform::writeFileAtomically(target, bytesOf(text)); };
    };
    // Temporary names are not known in advance, so whatever is neither of the two final names
    // counts as temporary and is recognised by its contents.
    const auto temporaryTexts = [&] {
        std::vector<std::string> texts;
        for (const std::string& name : folder.names()) {
            if (name != "take.mid" && name != "other.mid") texts.push_back(readText(folder.path() / name));
        }
        return texts;
    };
    // Should an assertion below end the test early, the destructor of RenameTrap kills and reaps a
    // child that is still held. Declared after folder, the traps are destroyed before it.
    test::RenameTrap killed;
    const Outcome outcome = killed.begin(replaceWith("killed"));
    if (outcome == Outcome::unsupported) GTEST_SKIP() << "seccomp filters are not available";
    ASSERT_EQ(outcome, Outcome::heldAtRename);
    ASSERT_TRUE(killed.kill());
    EXPECT_EQ(readText(target), "old");
    EXPECT_EQ(temporaryTexts(), std::vector<std::string>{"killed"}) << "what the kill left";

    test::RenameTrap live; // its start removes what the killed one left
    ASSERT_EQ(live.begin(replaceWith("live")), Outcome::heldAtRename);
    EXPECT_EQ(temporaryTexts(), std::vector<std::string>{"live"});
    // Stale names are cleared for the whole folder, whichever file is written, so a different
    // target is enough to put the live name to the test.
    platform::writeFileAtomically(folder.path() / "other.mid", bytesOf("other"));
    EXPECT_EQ(temporaryTexts(), std::vector<std::string>{"live"}) << "the live writer's name stays";

    // Once its holder is dead this name is stale too, and the next write removes it.
    ASSERT_TRUE(live.kill());
    platform::writeFileAtomically(target, bytesOf("newest"));
    auto names = folder.names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"other.mid", "take.mid"}));
    EXPECT_EQ(readText(target), "newest");
}

// A new file takes its name in one step, so a kill can leave no temporary name behind.
TEST(AtomicFileWriter, ANewFileIsNamedWithoutARename) {
    using Outcome = test::RenameTrap::Outcome;
    TempFolder folder;
    const fs::path target = folder.path() / "new.wav";
    test::RenameTrap trap;
    const Outcome outcome = trap.begin([&] { platform::writeFileAtomically(target, bytesOf("fresh")); });
    if (outcome == Outcome::unsupported) GTEST_SKIP() << "seccomp filters are not available";
    // A trapped rename would give heldAtRename; finished means the child exited with status 0
    // without calling one.
    EXPECT_EQ(outcome, Outcome::finished);
    EXPECT_EQ(readText(target), "fresh");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"new.wav"});
}

TEST(AtomicFileWriter, RemovesOnlyUnlockedRegularFilesOfItsOwnPattern) {
    TempFolder folder;
    const fs::path& here = folder.path();
    writeText(here / "outside", "keep me");
    writeText(here / ".orvek-0123456789ab.tmp", "stale");
    // All of these must survive. The first four miss the pattern of .orvek-, twelve lowercase hex
    // digits and .tmp: they have upper-case digits, eleven digits, a prefix and a suffix. The
    // other .orvek names match it but become, by index, a FIFO (4), a folder (5), a symbolic link
    // (6) and a locked file (7).
    const std::vector<std::string> kept{
        ".orvek-0123456789AB.tmp", ".orvek-0123456789a.tmp", "x.orvek-0123456789ab.tmp",
        ".orvek-0123456789ab.tmp.bak", ".orvek-aaaaaaaaaaaa.tmp", ".orvek-bbbbbbbbbbbb.tmp",
        ".orvek-cccccccccccc.tmp", ".orvek-dddddddddddd.tmp", "outside"};
    for (const std::string& name : std::span(kept).first(4)) writeText(here / name, "not ours");
    ASSERT_EQ(::mkfifo((here / kept[4]).c_str(), 0600), 0);
    fs::create_directory(here / kept[5]);
    fs::create_symlink(here / "outside", here / kept[6]);
    writeText(here / kept[7], "a live writer's");
    // An flock() lock belongs to the open file description, so it also keeps out the writer below,
    // though that runs in the same process. Closing held would release it, so it has to stay in
    // scope past the write.
    const platform::FileDescriptor held = platform::openNoFollow(here / kept[7]);
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);

    platform::writeFileAtomically(here / "out", bytesOf("x"));
    auto names = folder.names();
    std::sort(names.begin(), names.end());
    // The one name planted above but absent here is the stale .orvek-0123456789ab.tmp.
    auto expected = kept;
    expected.push_back("out");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(readText(here / "outside"), "keep me");
}

} // namespace

/*
 * Exercises the store that keeps each sample in a file named after its digest. Loading goes
 * through a fixed order: the reference and root are checked first, then the kind of file, then its
 * contents, and each stage has its own error. Writing leaves an identical file alone and otherwise
 * puts a new file in the old one's place. Tests plant files directly with place() and use
 * storeNames() to show that no temporary files stay behind.
 */
#include "storage/sample_asset_store.h"

#include <cerrno>
#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixtures.h"
#include "platform/foundation/file_error.h"

namespace {

namespace fs = std::filesystem;
using Case = OrvekSampleAssetError::Case;

class SampleAssetStoreTest : public ::testing::Test {
protected:
    // Declared before store, whose root is built from this path; members are initialised in order
    // of declaration.
    TempFolder folder;
    // Neither of the two nested folders exists at the start, so a first write has to create both.
    OrvekSampleAssetStore store{folder.path() / "Orvek" / "Sample Assets"};
    SampleFile sample = sampleFile(48000, ramp(300), ramp(300, 0.5f));

    // Bypasses store.write, so a test can plant any bytes under the sample's own file name.
    void place(const platform::Bytes& bytes) {
        fs::create_directories(store.root);
        writeText(store.path(sample.reference), std::string(bytes.begin(), bytes.end()));
    }
    // Empty when the load succeeds.
    std::optional<Case> loadError() {
        return sampleErrorOf([&] { store.load(sample.reference); });
    }
    // Throws if the root does not exist, so it is only for use after something has created it.
    std::vector<std::string> storeNames() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(store.root)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
};

TEST_F(SampleAssetStoreTest, DigestIsLowercaseHexSha256) {
    const std::string text = "abc";
    // This is the well-known SHA-256 test value for "abc".
    EXPECT_EQ(OrvekSampleAssetStore::digest({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(SampleAssetStoreTest, WriteCreatesTheFolderAndLoadReturnsTheVerifiedBytes) {
    store.write(sample.bytes, sample.reference);
    EXPECT_EQ(store.path(sample.reference).filename(), sample.reference.digest + ".orvekpcm");
    EXPECT_EQ(store.path(sample.reference).parent_path(), store.root);
    EXPECT_EQ(store.load(sample.reference), sample.bytes);
    EXPECT_EQ(storeNames(), std::vector<std::string>{sample.reference.digest + ".orvekpcm"});
}

TEST_F(SampleAssetStoreTest, LoadNamesWhatIsWrongWithTheFile) {
    EXPECT_EQ(loadError(), Case::missingAsset); // no folder either
    fs::create_directories(store.root);
    EXPECT_EQ(loadError(), Case::missingAsset);

    // A symbolic link to a good copy of the file is refused.
    const fs::path elsewhere = folder.path() / "copy";
    writeText(elsewhere, std::string(sample.bytes.begin(), sample.bytes.end()));
    // The bytes behind the link are good, so the refusal can only come from the link itself.
    fs::create_symlink(elsewhere, store.path(sample.reference));
    EXPECT_EQ(loadError(), Case::corruptAsset);
    // Each step has to free the name first, as creating a folder, link or FIFO fails where
    // something already stands.
    fs::remove(store.path(sample.reference));

    fs::create_directory(store.path(sample.reference));
    EXPECT_EQ(loadError(), Case::corruptAsset);
    fs::remove(store.path(sample.reference));

    // A FIFO is opened without blocking and refused.
    ASSERT_EQ(::mkfifo(store.path(sample.reference).c_str(), 0600), 0);
    EXPECT_EQ(loadError(), Case::corruptAsset);
    fs::remove(store.path(sample.reference));

    auto longer = sample.bytes;
    longer.push_back(0);
    place(longer);
    EXPECT_EQ(loadError(), Case::corruptAsset);
    place(platform::Bytes(sample.bytes.begin(), sample.bytes.end() - 1));
    EXPECT_EQ(loadError(), Case::corruptAsset);

    auto damaged = sample.bytes;
    // Flipping one bit keeps the length right, so the load has to look at the contents to notice.
    damaged[100] ^= 0x10;
    place(damaged);
    EXPECT_EQ(loadError(), Case::corruptAsset);

    // After all the refusals the same path loads again once the right bytes are there.
    place(sample.bytes);
    EXPECT_EQ(store.load(sample.reference), sample.bytes);
}

TEST_F(SampleAssetStoreTest, LoadRefusesAHeaderRateThatDiffersFromTheReference) {
    // The file is stored under its own digest, but the reference claims another rate.
    const SampleFile at44100 = sampleFile(44100, ramp(300), ramp(300, 0.5f));
    OrvekSampleAssetRef claimed = at44100.reference;
    // Digest, frame count and channel count all still match the file, so only the rate in its
    // header gives the false claim away.
    claimed.sampleRate = 48000;
    store.write(at44100.bytes, at44100.reference);
    EXPECT_EQ(sampleErrorOf([&] { store.load(claimed); }), Case::corruptAsset);
    EXPECT_EQ(store.load(at44100.reference), at44100.bytes);
}

TEST_F(SampleAssetStoreTest, LoadChecksTheReferenceAndRootFirst) {
    auto invalid = sample.reference;
    invalid.channelCount = 3;
    // No file exists yet, so getting this error and not missingAsset shows that the reference is
    // checked before the disk.
    EXPECT_EQ(sampleErrorOf([&] { store.load(invalid); }), Case::invalidReference);

    const OrvekSampleAssetStore relative{"Sample Assets"};
    EXPECT_EQ(sampleErrorOf([&] { relative.load(sample.reference); }), Case::invalidReference);

    // Other open errors pass through with their errno.
    writeText(folder.path() / "file", "x");
    // The root is a regular file, so the system reports ENOTDIR. That must not be turned into
    // missingAsset.
    const OrvekSampleAssetStore underFile{folder.path() / "file"};
    try {
        underFile.load(sample.reference);
        FAIL() << "no error";
    } catch (const platform::PosixError& error) {
        EXPECT_EQ(error.code(), ENOTDIR);
    }
}

TEST_F(SampleAssetStoreTest, WritingIdenticalBytesLeavesTheFileUntouched) {
    store.write(sample.bytes, sample.reference);
    const fs::path path = store.path(sample.reference);
    // Moving the time back a day makes a rewrite visible even on a file system with coarse
    // timestamps.
    const auto past = fs::last_write_time(path) - std::chrono::hours(24);
    fs::last_write_time(path, past);
    // The struct keyword is needed because stat is also the name of a function.
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    store.write(sample.bytes, sample.reference);

    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(fs::last_write_time(path), past);
    // Replacing the file with an equal copy would change the inode number, so this covers what the
    // timestamp check could miss.
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(SampleAssetStoreTest, WriteReplacesADamagedOrDifferentFileWhole) {
    const fs::path path = store.path(sample.reference);
    // The first content has the wrong length. The second has the right length but other bytes, so
    // comparing sizes would not be enough.
    for (const auto& stored : {platform::Bytes{1, 2, 3}, platform::Bytes(sample.bytes.size(), 0x7F)}) {
        place(stored);
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        store.write(sample.bytes, sample.reference);
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        // A new inode means a fresh file took over the name. A reader that still has the old one
        // open keeps its complete contents.
        EXPECT_NE(after.st_ino, before.st_ino) << "rewritten in place";
        EXPECT_EQ(store.load(sample.reference), sample.bytes);
    }

    // Valid bytes that differ from the given ones are replaced too; the bytes are not verified.
    const platform::Bytes other{9, 9, 9};
    store.write(other, sample.reference);
    // Read directly, since load would refuse bytes that do not match the digest.
    EXPECT_EQ(readText(path), std::string(other.begin(), other.end()));
    EXPECT_EQ(storeNames().size(), 1u);
}

TEST_F(SampleAssetStoreTest, WriteReplacesASymbolicLinkWithoutTouchingItsTarget) {
    fs::create_directories(store.root);
    const fs::path victim = folder.path() / "victim";
    writeText(victim, "keep");
    fs::create_symlink(victim, store.path(sample.reference));
    store.write(sample.bytes, sample.reference);
    EXPECT_FALSE(fs::is_symlink(store.path(sample.reference)));
    EXPECT_EQ(store.load(sample.reference), sample.bytes);
    // Writing through the link would have overwritten this file.
    EXPECT_EQ(readText(victim), "keep");
}

TEST_F(SampleAssetStoreTest, WriteRefusesReferencesThatCannotNameAFile) {
    auto traversal = sample.reference;
    // Six characters plus 58 make the required 64, so the length check passes and the characters
    // themselves must be refused. From this root, "../../" would lead to the top of the temporary
    // folder.
    traversal.digest = "../../" + std::string(58, 'a');
    auto upper = sample.reference;
    upper.digest = std::string(64, 'A');
    for (const auto& ref : {traversal, upper}) {
        EXPECT_EQ(sampleErrorOf([&] { store.write(sample.bytes, ref); }), Case::invalidReference);
    }
    const OrvekSampleAssetStore relative{"Sample Assets"};
    EXPECT_EQ(sampleErrorOf([&] { relative.write(sample.bytes, sample.reference); }), Case::invalidReference);
    EXPECT_FALSE(fs::exists(store.root));
    // Nothing may appear at the top either, which is where the traversal name would have landed.
    EXPECT_EQ(folder.names(), std::vector<std::string>{});
}

TEST_F(SampleAssetStoreTest, WriteFailuresPassThrough) {
    writeText(folder.path() / "file", "x");
    const OrvekSampleAssetStore underFile{folder.path() / "file" / "Sample Assets"};
    EXPECT_THROW(underFile.write(sample.bytes, sample.reference), platform::PosixError);

    // A folder where the file should go: it stays, with nothing left beside it.
    fs::create_directories(store.path(sample.reference));
    EXPECT_THROW(store.write(sample.bytes, sample.reference), platform::PosixError);
    EXPECT_TRUE(fs::is_directory(store.path(sample.reference)));
    // The one name left is the folder itself, so the failed write removed its temporary file.
    EXPECT_EQ(storeNames().size(), 1u);
}

} // namespace

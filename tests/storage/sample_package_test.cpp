/*
 * Tests how audio and a body of bytes are packed into one property-list file and unpacked again.
 * Encoding reads audio from a store on disk, decoding yields a package in memory, and restoring
 * checks that package's audio, writes it to a second store and returns a table of samples. The
 * fixture supplies both stores and three sample files; audio has to be in the first store before
 * it can be encoded. Encoding throws when a piece of audio is missing or damaged, while restoring
 * leaves that piece out and keeps the rest. The tests also pin down which error type belongs to
 * which refusal.
 */
#include "storage/sample_package.h"

#include <cerrno>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixtures.h"
#include "platform/foundation/file_error.h"
#include "platform/foundation/json_coding.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/property_list.h"
#include "sample_bank.h"

namespace {

namespace fs = std::filesystem;
namespace plist = platform::plist;
using Case = OrvekSampleAssetError::Case;
using Code = platform::FileError::Code;

// Catches file errors alone, so a decoding or property-list error escapes and fails the test
// instead of passing for a file error. An empty result means that the call returned normally.
template <class Call>
std::optional<Code> fileErrorOf(Call&& call) {
    try {
        call();
    } catch (const platform::FileError& error) {
        return error.code();
    }
    return std::nullopt;
}

// The length comes from the string view, so a literal's closing zero byte is not part of the
// result.
platform::Bytes bytesOf(std::string_view text) { return platform::Bytes(text.begin(), text.end()); }

// A package dictionary with the four keys, for cases the encoder never writes.
plist::Dictionary packageDictionary(plist::Value version, plist::Value kind, plist::Value body,
                                    plist::Value assets) {
    return plist::Dictionary{{"version", std::move(version)},
                             {"kind", std::move(kind)},
                             {"body", std::move(body)},
                             {"assets", std::move(assets)}};
}

platform::Bytes binary(const plist::Dictionary& dictionary) {
    return plist::encode(dictionary, plist::Format::binary);
}

// GoogleTest builds a new fixture for each test, so what one test stores or damages does not reach
// the next. The folder is declared first because the initialisers of both stores use its path.
class SamplePackageTest : public ::testing::Test {
protected:
    TempFolder folder;
    OrvekSampleAssetStore store{folder.path() / "here" / "Sample Assets"};
    // Stands for another machine's store. The fixture puts nothing into it, so audio found here
    // came from a restore or from the test's own writes.
    OrvekSampleAssetStore elsewhere{folder.path() / "there" / "Sample Assets"};
    // The three files differ in rate, length or channel count, so a mix-up between them shows: 400
    // mono frames, 300 stereo frames and 100 mono frames.
    SampleFile kick = sampleFile(48000, ramp(400));
    SampleFile snare = sampleFile(44100, ramp(300), ramp(300, 0.5f));
    SampleFile hat = sampleFile(22050, ramp(100, 0.25f));
    // The package carries the body as raw bytes. That it is JSON here does not matter to decoding,
    // which also accepts a body of nothing but the letter x further down.
    platform::Bytes body = bytesOf("{\"tempo\":120}");

    // Has to run before encoding, which takes the audio from the store and not from these fields.
    void storeAll() {
        for (const SampleFile* file : {&kick, &snare, &hat}) {
            store.write(file->bytes, file->reference);
        }
    }
    std::vector<OrvekSampleAssetRef> allReferences() const {
        return {kick.reference, snare.reference, hat.reference};
    }
    // Takes the package through its encoded form, so restore tests work on what a reader of the
    // file would get. It fills the first store as a side effect and leaves the second one alone.
    OrvekSamplePackage encodedPackage() {
        storeAll();
        return OrvekSamplePackage::decodePackage(
            OrvekSamplePackage::encodePackage(OrvekSamplePackage::projectKind, body, allReferences(), store),
            OrvekSamplePackage::projectKind);
    }
};

TEST_F(SamplePackageTest, EncodesTheBodyAndOneAssetPerDistinctAudio) {
    storeAll();
    // Two pads with the same audio put one asset into the package.
    const std::vector<OrvekSampleAssetRef> pads{kick.reference, snare.reference, kick.reference, hat.reference};
    // Four pads name three distinct digests, since kick appears twice, so three assets are
    // expected.
    const platform::Bytes file = OrvekSamplePackage::encodePackage(OrvekSamplePackage::takeKind, body, pads, store);

    // Stops the test if the file is too short, because the next line builds a string from its
    // first six bytes.
    ASSERT_GE(file.size(), 8u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "bplist");
    const plist::Value value = plist::decode(file);
    // Refers into the decoded value, which therefore has to stay alive as long as the dictionary
    // is used.
    const plist::Dictionary& top = *value.dictionary();
    EXPECT_EQ(top.size(), 4u);
    EXPECT_EQ(top.find("version")->integer(), 1);
    EXPECT_EQ(*top.find("kind")->string(), "take");
    EXPECT_EQ(*top.find("body")->data(), body);
    const plist::Dictionary& assets = *top.find("assets")->dictionary();
    ASSERT_EQ(assets.size(), 3u);
    for (const SampleFile* sample : {&kick, &snare, &hat}) {
        ASSERT_TRUE(assets.contains(sample->reference.digest));
        EXPECT_EQ(*assets.find(sample->reference.digest)->data(), sample->bytes);
    }

    // The expected kind must be the one used for encoding; a take read as a project is refused.
    const OrvekSamplePackage package = OrvekSamplePackage::decodePackage(file, OrvekSamplePackage::takeKind);
    EXPECT_EQ(package.version, 1);
    EXPECT_EQ(package.kind, "take");
    EXPECT_EQ(package.body, body);
    EXPECT_EQ(package.assets.size(), 3u);
    EXPECT_EQ(package.assets.at(snare.reference.digest), snare.bytes);
}

TEST_F(SamplePackageTest, EncodingIsAllOrNothing) {
    storeAll();
    // Stored audio deleted for one pad.
    fs::remove(store.path(snare.reference));
    // Caught by hand because the message is checked along with the case. The failure line is
    // reached only if encoding returns.
    try {
        OrvekSamplePackage::encodePackage(OrvekSamplePackage::projectKind, body, allReferences(), store);
        FAIL() << "no error";
    } catch (const OrvekSampleAssetError& error) {
        EXPECT_EQ(error.errorCase(), Case::missingAsset);
        EXPECT_EQ(error.description(),
                  "This sample is missing. Relink it or open a portable project containing the audio.");
    }

    // A damaged stored file.
    store.write(snare.bytes, snare.reference);
    // Snare is back in the store, so hat is now the sole cause of failure. Flipping a bit in its
    // last byte keeps the length, which means the size alone cannot give the damage away.
    platform::Bytes damaged = hat.bytes;
    damaged.back() ^= 0x01;
    platform::writeFileAtomically(store.path(hat.reference), damaged);
    EXPECT_EQ(sampleErrorOf([&] {
                  OrvekSamplePackage::encodePackage(OrvekSamplePackage::projectKind, body, allReferences(), store);
              }),
              Case::corruptAsset);

    // The reference list is checked before any file is read.
    std::vector<OrvekSampleAssetRef> many;
    // Each number's text hashes to its own digest, so none of the 257 references collapse as
    // repeats. None of this audio is stored either: getting the count error, and not the one for a
    // missing asset, shows that the list is checked first.
    for (int i = 0; i < 257; ++i) {
        std::string digest = OrvekSampleAssetStore::digest(bytesOf(std::to_string(i)));
        many.push_back({digest, 48000, 10, 1});
    }
    EXPECT_EQ(sampleErrorOf([&] { OrvekSamplePackage::encodePackage("project", body, many, store); }),
              Case::tooManyPads);
    // One digest now claims both 400 and 401 frames. The same audio cannot have two lengths, so
    // the list is refused although kick itself is stored.
    auto longer = kick.reference;
    longer.frameCount += 1;
    const std::vector<OrvekSampleAssetRef> conflicting{kick.reference, longer};
    EXPECT_EQ(sampleErrorOf([&] { OrvekSamplePackage::encodePackage("project", body, conflicting, store); }),
              Case::invalidReference);
    // Each reference claims 192000 * 30 = 5,760,000 frames in two channels, which is 46,080,000
    // bytes of 4-byte samples, or 138,240,000 for all three. The differing last argument keeps
    // them from counting as one repeated reference.
    const std::vector<OrvekSampleAssetRef> overBudget{reference(192000, 192000 * 30, 2, 'a'),
                                                     reference(192000, 192000 * 30, 2, 'b'),
                                                     reference(192000, 192000 * 30, 2, 'c')};
    EXPECT_EQ(sampleErrorOf([&] { OrvekSamplePackage::encodePackage("project", body, overBudget, store); }),
              Case::projectBudgetExceeded);
}

TEST_F(SamplePackageTest, AnEncodedFileAbove64MiBIsOutOfSpace) {
    // The body alone fills the whole allowance, so the property list's own keys and structure push
    // the file over it. With no references, the store plays no part in the result.
    const platform::Bytes huge(OrvekSamplePackage::maximumFileBytes, 0x20);
    EXPECT_EQ(fileErrorOf([&] { OrvekSamplePackage::encodePackage("project", huge, {}, store); }),
              Code::fileWriteOutOfSpace);
}

TEST_F(SamplePackageTest, DecodingRefusesWhatIsNoPackageOfTheExpectedKind) {
    const plist::Dictionary empty;
    struct Row {
        const char* what;
        plist::Dictionary dictionary;
    };
    // The keys are plain numbers and the values are empty, yet 256 such entries decode below.
    // Decoding thus limits the number of assets but does not check digests or audio; restoring
    // does that.
    plist::Dictionary tooManyAssets;
    for (int i = 0; i < 257; ++i) {
        tooManyAssets.set(std::to_string(i), plist::Data{});
    }
    // Removing one of the 257 entries leaves exactly 256, the largest accepted count.
    plist::Dictionary enoughAssets = tooManyAssets;
    enoughAssets.erase("0");
    const platform::Bytes largestBody(OrvekSamplePackage::maximumBodyBytes, 'x');
    platform::Bytes largerBody = largestBody;
    largerBody.push_back('x');

    // Each row differs from an acceptable package in one respect, so the error can be traced to
    // it. All values have the right type here, which is why a corrupt file is reported and not a
    // decoding error.
    const Row corrupt[] = {
        {"version 2", packageDictionary(2, "project", body, empty)},
        {"version 0", packageDictionary(0, "project", body, empty)},
        {"a take", packageDictionary(1, "take", body, empty)},
        {"257 assets", packageDictionary(1, "project", body, tooManyAssets)},
        {"a body of 12 MiB and a byte", packageDictionary(1, "project", largerBody, empty)},
    };
    for (const Row& row : corrupt) {
        EXPECT_EQ(fileErrorOf([&] { OrvekSamplePackage::decodePackage(binary(row.dictionary), "project"); }),
                  Code::fileReadCorruptFile)
            << row.what;
    }

    // Missing keys and values of another type are decoding errors, like any other property list.
    plist::Dictionary withoutBody = packageDictionary(1, "project", body, empty);
    withoutBody.erase("body");
    // These rows are well-formed property lists of the wrong shape. A real such as 1.5 is not cut
    // down to version 1, and text is not converted to a number or to data.
    const Row undecodable[] = {
        {"no body", withoutBody},
        {"version as text", packageDictionary("1", "project", body, empty)},
        {"version as a real", packageDictionary(1.5, "project", body, empty)},
        {"kind as data", packageDictionary(1, bytesOf("project"), body, empty)},
        {"body as text", packageDictionary(1, "project", "{}", empty)},
        {"assets as an array", packageDictionary(1, "project", body, plist::Array{})},
        {"an asset as text", packageDictionary(1, "project", body, plist::Dictionary{{"a", "b"}})},
    };
    for (const Row& row : undecodable) {
        EXPECT_THROW(OrvekSamplePackage::decodePackage(binary(row.dictionary), "project"), platform::DecodingError)
            << row.what;
    }
    // An array at the top level parses, so this is a decoding error. The two inputs after it, JSON
    // text and no bytes at all, already fail in the property-list parser.
    EXPECT_THROW(OrvekSamplePackage::decodePackage(plist::encode(plist::Array{}, plist::Format::binary), "project"),
                 platform::DecodingError);
    EXPECT_THROW(OrvekSamplePackage::decodePackage(bytesOf("{\"tempo\":120}"), "project"),
                 platform::PropertyListError);
    EXPECT_THROW(OrvekSamplePackage::decodePackage({}, "project"), platform::PropertyListError);

    // At the limits, and with a key nobody knows.
    plist::Dictionary atLimits = packageDictionary(1, "project", largestBody, enoughAssets);
    // An unknown key is skipped and does not make the package unreadable.
    atLimits.set("comment", "ignored");
    const OrvekSamplePackage package = OrvekSamplePackage::decodePackage(binary(atLimits), "project");
    EXPECT_EQ(package.body.size(), OrvekSamplePackage::maximumBodyBytes);
    EXPECT_EQ(package.assets.size(), 256u);
}

TEST_F(SamplePackageTest, AnXmlPropertyListReadsLikeABinaryOne) {
    const plist::Dictionary dictionary =
        packageDictionary(1, "project", body, plist::Dictionary{{kick.reference.digest, kick.bytes}});
    // Decoding is not told the format, so it has to recognise XML from the bytes themselves.
    const OrvekSamplePackage fromXml =
        OrvekSamplePackage::decodePackage(plist::encode(dictionary, plist::Format::xml), "project");
    EXPECT_EQ(fromXml, OrvekSamplePackage::decodePackage(binary(dictionary), "project"));
    EXPECT_EQ(fromXml.assets.at(kick.reference.digest), kick.bytes);
}

TEST_F(SamplePackageTest, SizeLimitsOfReadingAndDecoding) {
    // Decoding looks at the size before anything else.
    platform::Bytes bytes(OrvekSamplePackage::maximumFileBytes, 0);
    // Zero bytes at exactly the limit pass the size check and then fail to parse. One more byte
    // changes the error to the size error, which shows where the boundary lies and which check
    // runs first.
    EXPECT_THROW(OrvekSamplePackage::decodePackage(bytes, "project"), platform::PropertyListError);
    bytes.push_back(0);
    EXPECT_EQ(fileErrorOf([&] { OrvekSamplePackage::decodePackage(bytes, "project"); }), Code::fileReadTooLarge);

    const fs::path path = folder.path() / "big.orvek";
    // The comma expression creates the empty file before resizing, because resize_file needs an
    // existing file. Growing it this way avoids writing 64 MiB from the test.
    fs::resize_file((writeText(path, ""), path), OrvekSamplePackage::maximumFileBytes);
    EXPECT_EQ(OrvekSamplePackage::readFile(path).size(), OrvekSamplePackage::maximumFileBytes);
    fs::resize_file(path, OrvekSamplePackage::maximumFileBytes + 1);
    EXPECT_EQ(fileErrorOf([&] { OrvekSamplePackage::readFile(path); }), Code::fileReadTooLarge);

    // Reading returns the bytes without judging them: JSON text and an empty file both come back
    // as they are, and refusing them is left to decoding.
    writeText(path, "{\"tempo\":120}");
    EXPECT_EQ(OrvekSamplePackage::readFile(path), body);
    writeText(path, "");
    EXPECT_EQ(OrvekSamplePackage::readFile(path), platform::Bytes{});
}

TEST_F(SamplePackageTest, ReadingErrorsPassThrough) {
    // Returns the system error number, or 0 if the read succeeds. A file error of another type is
    // not caught here and would fail the test.
    const auto errnoOf = [](const fs::path& path) {
        try {
            OrvekSamplePackage::readFile(path);
        } catch (const platform::PosixError& error) {
            return error.code();
        }
        return 0;
    };
    EXPECT_EQ(errnoOf(folder.path() / "absent.orvek"), ENOENT);
    EXPECT_EQ(errnoOf(folder.path()), EISDIR);
    // A pipe without a writer reads as empty instead of waiting.
    const fs::path pipe = folder.path() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // An ordinary blocking open of a pipe waits for a writer, so the test would hang here if
    // reading used one.
    EXPECT_EQ(OrvekSamplePackage::readFile(pipe), platform::Bytes{});
}

TEST_F(SamplePackageTest, RestoresEveryAssetIntoAnEmptyStore) {
    const OrvekSamplePackage package = encodedPackage();
    // Kick is listed twice, but the table is keyed by reference and ends up with three entries.
    std::vector<OrvekSampleAssetRef> pads = allReferences();
    pads.push_back(kick.reference);

    const OrvekNativeSampleTable table = OrvekSamplePackage::loadNativeSamples(pads, elsewhere, &package);

    ASSERT_EQ(table.size(), 3u);
    for (const SampleFile* sample : {&kick, &snare, &hat}) {
        ASSERT_TRUE(table.contains(sample->reference));
        const auto& native = table.at(sample->reference);
        ASSERT_NE(native, nullptr);
        EXPECT_EQ(native->pointer->pcm->left.size(), sample->reference.frameCount);
        // Restoring also writes to the store: this audio can be loaded from a place that held
        // nothing before the call.
        EXPECT_EQ(elsewhere.load(sample->reference), sample->bytes);
    }
    EXPECT_EQ(table.at(snare.reference)->pointer->pcm->left, ramp(300));
    EXPECT_EQ(table.at(snare.reference)->pointer->pcm->right, ramp(300, 0.5f));
    // Mono audio leaves the right channel empty and does not copy the left one into it.
    EXPECT_TRUE(table.at(kick.reference)->pointer->pcm->right.empty());
    EXPECT_EQ(table.at(hat.reference)->peaks.size(), 100u);
}

TEST_F(SamplePackageTest, OneBadAssetIsLeftOutAndTheRestLoad) {
    // Each pad gets a different fate: kick stays intact, snare is altered and hat is removed. Byte
    // 40 lies past the 24-byte header, in left sample (40 - 24) / 4 = 4, so the header and length
    // still match and the digest has to reveal the change.
    OrvekSamplePackage package = encodedPackage();

    // Bytes that do not hash to their digest are refused and never stored.
    package.assets.at(snare.reference.digest)[40] ^= 0x01;
    // A package without one pad's audio leaves that pad out even when the store holds it.
    package.assets.erase(hat.reference.digest);
    elsewhere.write(hat.bytes, hat.reference);

    const OrvekNativeSampleTable table = OrvekSamplePackage::loadNativeSamples(allReferences(), elsewhere, &package);
    EXPECT_EQ(table.size(), 1u);
    EXPECT_TRUE(table.contains(kick.reference));
    EXPECT_FALSE(fs::exists(elsewhere.path(snare.reference)));

    // Without assets at all, nothing restores; the store is not consulted either.
    package.assets.clear();
    // The store holds kick from the restore above and hat from the direct write, yet the result is
    // empty. A package without assets is therefore not the same as passing no package, which reads
    // the store.
    EXPECT_TRUE(OrvekSamplePackage::loadNativeSamples(allReferences(), elsewhere, &package).empty());
}

TEST_F(SamplePackageTest, VerifiedPackageAudioReplacesADamagedStoredFile) {
    const OrvekSamplePackage package = encodedPackage();
    platform::Bytes damaged = kick.bytes;
    damaged[30] ^= 0x01;
    // The file is written past the store's own methods, so its folder has to be made first.
    fs::create_directories(elsewhere.root);
    platform::writeFileAtomically(elsewhere.path(kick.reference), damaged);

    const OrvekNativeSampleTable table =
        OrvekSamplePackage::loadNativeSamples(std::span(&kick.reference, 1), elsewhere, &package);
    EXPECT_TRUE(table.contains(kick.reference));
    // Loading returns the intact bytes, so the file on disk was replaced and the table was not
    // merely filled from memory.
    EXPECT_EQ(elsewhere.load(kick.reference), kick.bytes);
}

TEST_F(SamplePackageTest, WithoutAPackageTheStoreAloneIsRead) {
    storeAll();
    fs::remove(store.path(hat.reference));
    platform::Bytes damaged = snare.bytes;
    damaged.pop_back();
    platform::writeFileAtomically(store.path(snare.reference), damaged);

    // Hat is missing and snare is one byte short. Both are left out without an exception, whereas
    // encoding from the same store would throw.
    const OrvekNativeSampleTable table = OrvekSamplePackage::loadNativeSamples(allReferences(), store);
    EXPECT_EQ(table.size(), 1u);
    EXPECT_TRUE(table.contains(kick.reference));
    EXPECT_TRUE(OrvekSamplePackage::loadNativeSamples({}, store).empty());
}

TEST_F(SamplePackageTest, ABadReferenceListRestoresNothing) {
    const OrvekSamplePackage package = encodedPackage();
    auto invalid = kick.reference;
    // The 64 letters are upper case, which the digest form does not allow.
    invalid.digest = std::string(64, 'A');
    const std::vector<OrvekSampleAssetRef> withInvalid{snare.reference, invalid};
    // Snare comes first in the list and its audio is in the package, but nothing is restored. The
    // whole list is checked before the first write, as the absent store folder confirms.
    EXPECT_EQ(sampleErrorOf([&] { OrvekSamplePackage::loadNativeSamples(withInvalid, elsewhere, &package); }),
              Case::invalidReference);
    EXPECT_FALSE(fs::exists(elsewhere.root));

    // Repeats count once: 300 entries of three distinct references pass.
    std::vector<OrvekSampleAssetRef> repeated;
    // Makes 300 entries, more than the 256 allowed, so this passes only if repeats are removed
    // before counting.
    for (int i = 0; i < 100; ++i) {
        repeated.insert(repeated.end(), {kick.reference, snare.reference, hat.reference});
    }
    EXPECT_EQ(OrvekSamplePackage::loadNativeSamples(repeated, elsewhere, &package).size(), 3u);
}

} // namespace

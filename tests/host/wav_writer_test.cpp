/*
 * Writes stereo audio through `WavWriter` and reads the file back to check its samples, its sample
 * rate and what else is left in the folder. The rule behind these tests is that a file appears
 * under its final name on `commit()` and not before. A writer that is destroyed or killed earlier
 * leaves the previous file as it was. Each case works in a scratch folder of its own, so listing
 * the folder's names is enough to reveal a leftover temporary file.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "host/host_error.h"
#include "host/wav_writer.h"
#include "host_test_support.h"
#include "support/kill_while_writing.h"

namespace orvek::host {
namespace {

using test::ScratchFolder;
using test::Wav;

TEST(WavWriter, WritesFloatStereoThatAppearsOnCommit) {
    ScratchFolder folder;
    const auto path = folder / "out.wav";
    // 1e-20 is far below one step of any common integer sample format and would come back as 0 if
    // the samples were converted on the way.
    const float left[] = {0.5f, -1.0f, 0.25f}, right[] = {-0.5f, 1.0f, 1e-20f};
    {
        WavWriter writer(path, 44100);
        writer.write(left, right, 2);
        writer.write(left + 2, right + 2, 1);
        EXPECT_FALSE(std::filesystem::exists(path)) << "nothing under the name until the file is complete";
        writer.commit();
        EXPECT_EQ(writer.frames(), 3u);
    }
    // Read after the writer is gone, which also shows that its destructor leaves a committed file
    // alone.
    const Wav wav = Wav::read(path);
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.sampleRate, 44100u);
    EXPECT_EQ(wav.left, std::vector<float>(left, left + 3));
    EXPECT_EQ(wav.right, std::vector<float>(right, right + 3));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"out.wav"}) << "no temporary file is left";
}

// Frames reach the file in blocks: writes of any size, across block boundaries, with a partial
// last block, come back in order with each channel in its place.
TEST(WavWriter, FramesComeBackInOrderWhateverTheWritesAndBlocks) {
    constexpr std::uint32_t block = WavWriter::blockFrames;
    const std::vector<std::vector<std::uint32_t>> cases = {
        {block},                            // exactly one block
        {block - 1, 1, 1},                  // a block filled by the last frame, then a partial one
        {3, block, block - 3, 7},           // writes straddling two boundaries
        {2 * block + 5, 1, block / 2},      // one write of more than two blocks
        {1, 1, 1, 1},                       // never a whole block
    };
    for (const std::vector<std::uint32_t>& writes : cases) {
        std::uint32_t total = 0;
        for (std::uint32_t count : writes) total += count;
        std::vector<float> left(total), right(total);
        // Each frame has its own value, and the sign tells the channels apart: left starts at 0
        // and rises, right starts at -1 and falls. Steps of 2^-20 are exact in a float at these
        // sizes, so a lost, repeated or swapped frame shows up in a plain comparison.
        for (std::uint32_t i = 0; i < total; ++i) {
            left[i] = static_cast<float>(i) * 0x1p-20f;
            right[i] = -1.0f - static_cast<float>(i) * 0x1p-20f;
        }
        ScratchFolder folder;
        const auto path = folder / "out.wav";
        WavWriter writer(path, 48000);
        std::uint32_t at = 0;
        for (std::uint32_t count : writes) {
            writer.write(left.data() + at, right.data() + at, count);
            at += count;
        }
        // The writer is still alive when the file is read below, so the commit itself has to write
        // out the partial last block.
        writer.commit();
        const Wav wav = Wav::read(path);
        ASSERT_TRUE(wav.valid) << total << " frames";
        EXPECT_EQ(wav.left, left) << total << " frames";
        EXPECT_EQ(wav.right, right) << total << " frames";
    }
}

TEST(WavWriter, AnUncommittedFileLeavesTheOldOneInPlace) {
    ScratchFolder folder;
    const auto path = folder / "out.wav";
    test::writeBytes(path, {1, 2, 3});
    {
        // The inner scope ends without a commit, so the destructor has to discard the new audio.
        WavWriter writer(path, 48000);
        const float samples[] = {0.1f};
        writer.write(samples, samples, 1);
    }
    EXPECT_EQ(test::readBytes(path), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"out.wav"});
}

TEST(WavWriter, AMissingFolderIsAnError) {
    ScratchFolder folder;
    try {
        // The constructor itself has to report the missing folder, before any audio is handed
        // over. An exception of another type would not be caught here and would fail the test.
        WavWriter writer(folder / "missing/out.wav", 48000);
        FAIL() << "no error";
    } catch (const HostError& error) {
        EXPECT_NE(error.description().find("missing/out.wav"), std::string::npos) << error.description();
    }
}

TEST(WavWriter, AKilledRenderLeavesNoTemporaryFile) {
    ScratchFolder folder;
    const auto path = folder / "out.wav";
    test::writeBytes(path, {1, 2, 3});
    // `begun()` is called once a second of audio is written, and the further writes keep the
    // writer busy after that. A killed process runs no destructors, so leaving the folder tidy
    // can't depend on one.
    EXPECT_TRUE(::test::killWhileWriting([&](const std::function<void()>& begun) {
        WavWriter writer(path, 48000);
        const std::vector<float> block(48000, 0.5f);
        writer.write(block.data(), block.data(), 48000);
        begun();
        for (int i = 0; i < 20; ++i) writer.write(block.data(), block.data(), 48000);
    }));
    EXPECT_EQ(test::readBytes(path), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"out.wav"});
}

} // namespace
} // namespace orvek::host

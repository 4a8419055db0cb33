/*
 * Checks what WavWriter leaves on disk after a commit, without a commit, when the folder is
 * missing and when the process is killed in mid-write. Each test works in its own ScratchFolder,
 * and three of them read the target back and list the folder, so a leftover temporary file fails
 * them. The rule they share is that the target name changes only at commit().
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
    // 1e-20 is far below one step of 16-bit or 24-bit samples, so the exact comparison below holds
    // only if the samples are stored as floats.
    const float left[] = {0.5f, -1.0f, 0.25f}, right[] = {-0.5f, 1.0f, 1e-20f};
    {
        WavWriter writer(path, 44100);
        writer.write(left, right, 2);
        writer.write(left + 2, right + 2, 1);
        EXPECT_FALSE(std::filesystem::exists(path)) << "nothing under the name until the file is complete";
        writer.commit();
        EXPECT_EQ(writer.frames(), 3u);
    }
    const Wav wav = Wav::read(path);
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.sampleRate, 44100u);
    EXPECT_EQ(wav.left, std::vector<float>(left, left + 3));
    EXPECT_EQ(wav.right, std::vector<float>(right, right + 3));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"out.wav"}) << "no temporary file is left";
}

TEST(WavWriter, AnUncommittedFileLeavesTheOldOneInPlace) {
    ScratchFolder folder;
    const auto path = folder / "out.wav";
    test::writeBytes(path, {1, 2, 3});
    {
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
    // begun() is called once a full block of 48000 frames has been written, and the twenty writes
    // after it keep the writer busy. commit() is never reached, so the old three bytes must
    // survive.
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

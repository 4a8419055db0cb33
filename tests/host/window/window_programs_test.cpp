// The window programs for real: an SDL2 window on the X display (scripts/test.sh starts a
// virtual one) and SDL2's file-writing audio driver, so a test presses Play in the window and
// finds the sound in the file SDL2 wrote.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "host/window/run_command.h"
#include "host/window/snapshot_command.h"
#include "host/window/standalone_app.h"
#include "platform/foundation/property_list.h"
#include "window_script.h"

namespace fs = std::filesystem;
using namespace orvek::host;
using namespace window_script;

namespace {

// Runs the window, standalone and snapshot commands in process and judges them by exit status, by
// the text in the error stream and by the files they leave behind. Tests on the fixture pass in a
// frame hook, which drives the editor and ends the run by returning false; only then does the test
// read what the device wrote. The other tests work from arguments alone or from a temporary folder
// named by process id, which they remove at the end. The expected statuses are 0 for success, 1
// for a state that cannot be read and 2 for refused arguments.
class WindowProgramTest : public WindowTest {
protected:
    WindowProgramTest() : WindowTest("window-test") {}

    // The loudest sample the device wrote from byte `from` on.
    float peakFrom(std::uintmax_t from) const { return peak(floatsIn(audioFile, from)); }

    // A frame hook that presses Play on the third frame and closes the window once a second of
    // audio has been written after the press (or after about 20 seconds of frames).
    FrameHook pressPlayThenClose(std::uintmax_t& bytesAtPress, bool& pressed) {
        // The frame count lives inside the closure, so each hook starts at zero. The two results
        // are captured by reference: the caller's variables must outlive the run and are read
        // after it.
        return [this, &bytesAtPress, &pressed, frames = 0](orvek::ui::Host& host, orvek::ui::Window& window) mutable {
            ++frames;
            if (frames == 3) {
                // Taken before the click, so that bytes below this mark were written before Play.
                bytesAtPress = audioBytes();
                click(host, window, "Play");
                pressed = true;
            }
            // Stereo floats: 48000 * 2 * 4 = 384000 bytes.
            const std::uintmax_t oneSecond = 48000 * 2 * sizeof(float);
            // The frame limit ends the run even if no audio arrives, so a silent device fails the
            // caller's checks instead of hanging the test.
            return frames < 2400 && !(pressed && audioBytes() >= bytesAtPress + oneSecond);
        };
    }
};

TEST_F(WindowProgramTest, HostRunPlaysWhenPlayIsPressedAndSavesTheStateOnClose) {
    const fs::path saved = folder / "state.plist";
    // The views borrow the buffer of `saved`, which must stay alive and unchanged until runWindow
    // returns.
    const std::vector<std::string_view> arguments{"--clock", "internal", "--save-state", saved.c_str()};
    std::ostringstream out, err;
    std::uintmax_t bytesAtPress = 0;
    bool pressed = false;
    EXPECT_EQ(runWindow(arguments, out, err, pressPlayThenClose(bytesAtPress, pressed)), 0) << err.str();
    ASSERT_TRUE(pressed);
    EXPECT_NE(out.str().find("playing at 48000 Hz"), std::string::npos) << out.str();
    // The host's transport stood still: silence until Play, the beat after it.
    EXPECT_EQ(peak(floatsIn(audioFile, 0, bytesAtPress)), 0);
    EXPECT_GT(peakFrom(bytesAtPress), 0.01f);

    std::ifstream state(saved, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const platform::Bytes bytes((std::istreambuf_iterator<char>(state)), std::istreambuf_iterator<char>());
    const platform::plist::Value decoded = platform::plist::decode(bytes);
    // Must stop the test on null, since the next line dereferences the pointer.
    ASSERT_NE(decoded.dictionary(), nullptr);
    EXPECT_TRUE(decoded.dictionary()->contains("Orvek"));
}

TEST_F(WindowProgramTest, StandaloneOpensTheAudioDeviceWhenPlayIsPressed) {
    std::ostringstream out, err;
    std::uintmax_t bytesAtPress = 0;
    bool pressed = false;
    EXPECT_EQ(runStandalone({}, out, err, pressPlayThenClose(bytesAtPress, pressed)), 0) << err.str();
    ASSERT_TRUE(pressed);
    EXPECT_EQ(bytesAtPress, 0u); // no device before Play
    EXPECT_GT(peakFrom(0), 0.01f);
}

TEST_F(WindowProgramTest, WithoutAnAudioDeviceTheEditorRunsSilent) {
    // Set before runWindow, because SDL picks its driver when audio is initialised; the final 1
    // replaces a value already in the environment.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::ostringstream out, err;
    int frames = 0;
    EXPECT_EQ(runWindow({}, out, err, [&](orvek::ui::Host& host, orvek::ui::Window&) {
                  EXPECT_TRUE(host.exists("Play"));
                  return ++frames < 5;
              }),
              0);
    // The hook returns true four times and false on the fifth call, so 5 shows that the missing
    // device did not end the loop early.
    EXPECT_EQ(frames, 5);
    EXPECT_NE(err.str().find("the editor runs silent"), std::string::npos) << err.str();
}

TEST(WindowProgramArguments, BadArgumentsAreRefused) {
    struct Case {
        std::vector<std::string_view> arguments;
        std::string message;
    } runCases[] = {
        {{"--clock", "none"}, "--clock must be host or internal"},
        {{"--rate", "12"}, "--rate needs a whole number from 8000 to 384000"},
        {{"--buffer"}, "--buffer needs a value"},
        {{"--tempo", "fast"}, "--tempo needs a number"},
        {{"--loud"}, "unknown option '--loud'"},
    };
    for (const Case& c : runCases) {
        std::ostringstream out, err;
        // No hook is passed, so nothing here would close a window: the refusal has to come first.
        EXPECT_EQ(runWindow(c.arguments, out, err), 2);
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    }
    // The third row gives the section in lower case and expects it back as "Samples": the name is
    // recognised, and the missing --standalone is what gets refused.
    const Case snapshotCases[] = {
        {{}, "--out FILE.png is required"},
        {{"--out", "x.png", "--section", "Drums"}, "--section must be Sequencer, Samples, Kit, Mixer, FX or Patterns"},
        {{"--out", "x.png", "--section", "samples"}, "--section Samples needs --standalone"},
        {{"--out", "x.png", "--height", "100"}, "--height needs a whole number from 200 to 8192"},
    };
    for (const Case& c : snapshotCases) {
        std::ostringstream out, err;
        EXPECT_EQ(runSnapshot(c.arguments, out, err), 2);
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    }
    std::ostringstream out, err;
    EXPECT_EQ(runStandalone(std::vector<std::string_view>{"--buffer", "7"}, out, err), 2);
    EXPECT_NE(err.str().find("--buffer needs a whole number from 16 to 8192"), std::string::npos);
}

// PNG width and height from the IHDR chunk.
std::pair<std::uint32_t, std::uint32_t> pngSize(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Covers the 8-byte signature, the chunk's length and type (4 bytes each), then width at 16
    // and height at 20. Zero-filled, so a missing or short file yields zeros instead of stray
    // memory.
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    // PNG integers are big-endian: 0, 0, 3, 212 gives 3 * 256 + 212 = 980. The casts keep a high
    // byte from being shifted into the sign bit of an int.
    auto word = [&](int at) {
        return std::uint32_t(header[at]) << 24 | std::uint32_t(header[at + 1]) << 16 | std::uint32_t(header[at + 2]) << 8 |
               header[at + 3];
    };
    return {word(16), word(20)};
}

TEST(SnapshotCommand, DrawsTheEditorAtTheGivenSizeAndRefusesABadState) {
    const fs::path folder = fs::temp_directory_path() / ("orvek-snapshot-test-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path png = folder / "editor.png";
    for (bool standalone : {false, true}) {
        std::vector<std::string_view> arguments{"--out", png.c_str(), "--width", "980", "--section", "Mixer"};
        if (standalone) arguments.push_back("--standalone");
        std::ostringstream out, err;
        EXPECT_EQ(runSnapshot(arguments, out, err), 0) << err.str();
        // No --height was given, so 720 is the default.
        EXPECT_EQ(pngSize(png), (std::pair<std::uint32_t, std::uint32_t>{980, 720}));
        // Keeps the second pass from succeeding on the first one's picture, and lets the later
        // check for no file mean something.
        fs::remove(png);
    }
    const fs::path state = folder / "state.plist";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the command opens it.
    std::ofstream(state) << "not a property list";
    std::ostringstream out, err;
    EXPECT_EQ(runSnapshot(std::vector<std::string_view>{"--out", png.c_str(), "--state", state.c_str()}, out, err), 1);
    EXPECT_NE(err.str().find("is not a saved host state"), std::string::npos) << err.str();
    EXPECT_FALSE(fs::exists(png));
    fs::remove_all(folder);
}

// A snapshot killed while it writes (here by the file size limit) leaves no file behind, and
// the next one into the folder leaves just its picture.
TEST(SnapshotCommand, AKilledSnapshotLeavesNothingBehind) {
    const fs::path folder = fs::temp_directory_path() / ("orvek-snapshot-kill-" + std::to_string(::getpid()));
    // Process ids are reused, and leftovers from an earlier run would break the check for an empty
    // folder.
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path png = folder / "editor.png";
    const std::vector<std::string_view> arguments{"--out", png.c_str()};
    const auto snapshotUnderASmallFileLimit = [&] {
        // SIGXFSZ dumps core by default, hence the zero core limit. The picture must exceed 4096
        // bytes for the signal to come.
        const rlimit none{0, 0}, small{4096, 4096};
        ::setrlimit(RLIMIT_CORE, &none);
        ::setrlimit(RLIMIT_FSIZE, &small);
        std::ostringstream out, err;
        runSnapshot(arguments, out, err);
        // Reached only if no signal came; status 0 then fails the expectation below.
        std::_Exit(0);
    };
    // The lambda runs in a child process, so the limits never apply to the test itself and the
    // snapshot below can write its full file.
    EXPECT_EXIT(snapshotUnderASmallFileLimit(), testing::KilledBySignal(SIGXFSZ), "");
    EXPECT_TRUE(fs::is_empty(folder));

    std::ostringstream out, err;
    EXPECT_EQ(runSnapshot(arguments, out, err), 0) << err.str();
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path());
    // Comparing the whole listing also catches a temporary file left beside the picture.
    EXPECT_EQ(left, std::vector<fs::path>{png});
    fs::remove_all(folder);
}

} // namespace

// `orvek-host render` from its command line to the WAV file it writes.
#include <gtest/gtest.h>

#include <climits>
#include <sstream>

#include <sys/stat.h>

#include "host/host_error.h"
#include "audiounit/orvek_audio_unit.h"
#include "host/render_command.h"
#include "host_test_support.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/property_list.h"

namespace orvek::host {
namespace {

using test::ScratchFolder;
using test::Wav;

// The exit status is kept together with the full text of both streams, so a test can tell a
// summary printed to `out` from a message or warning printed to `err`.
struct Outcome {
    int status;
    std::string out, err;
};

// Calls `runRender` in this process with string streams in place of the terminal, so no program is
// started. The arguments are taken by value because the views made from them point into these
// strings, which have to live until the call returns.
Outcome runCommand(std::vector<std::string> arguments) {
    const std::vector<std::string_view> views(arguments.begin(), arguments.end());
    std::ostringstream out, err;
    const int status = runRender(views, out, err);
    return {status, out.str(), err.str()};
}

// The first half gives nothing but the required `--out` and pins the defaults. The second half
// sets the other options in one line and checks that each lands in its own field.
TEST(RenderCommand, DefaultsAndParsing) {
    const std::vector<std::string_view> minimal{"--out", "a.wav"};
    const RenderOptions defaults = parseRenderOptions(minimal);
    EXPECT_EQ(defaults.out, "a.wav");
    EXPECT_EQ(defaults.rate, 48000u);
    EXPECT_EQ(defaults.buffer, 512u);
    EXPECT_EQ(defaults.tempo, 120);
    EXPECT_EQ(defaults.beat, 0);
    EXPECT_EQ(defaults.clock, RenderClock::host);
    EXPECT_FALSE(defaults.interleaved);
    // These three have no default value: unset is a state of its own, which leaves the length and
    // the MIDI input to be decided later.
    EXPECT_FALSE(defaults.seconds || defaults.bars || defaults.midi);

    // Covers both spellings of a value, joined as in `--bars=3` and as the next argument. `-2.25`
    // starts with a dash and must still be taken as the value of `--beat`, not as an option.
    const std::vector<std::string_view> full{"--bars=3",  "--out",  "b.wav",         "--rate",   "44100",
                                             "--buffer",  "37",     "--tempo",       "97.5",     "--beat",
                                             "-2.25",     "--clock", "internal",     "--interleaved", "--midi",
                                             "take.mid"};
    const RenderOptions options = parseRenderOptions(full);
    EXPECT_EQ(options.bars, 3u);
    EXPECT_EQ(options.rate, 44100u);
    EXPECT_EQ(options.buffer, 37u);
    // 97.5 and -2.25 have exact binary forms, so comparing for equality is sound here.
    EXPECT_EQ(options.tempo, 97.5);
    EXPECT_EQ(options.beat, -2.25);
    EXPECT_EQ(options.clock, RenderClock::internal);
    EXPECT_TRUE(options.interleaved);
    EXPECT_EQ(options.midi, "take.mid");
}

// A command line that can't be accepted ends with status 2 and the usage text, which sets it apart
// from the status 1 that the tests below expect when a file can't be read or written.
TEST(RenderCommand, BadArgumentsExitWithAMessage) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    // Each message is a fragment searched for in the error text, so the wording around it may
    // change. The rows cover a missing option, a missing value, a repeat, a conflict, values out
    // of range, and text that a lenient number parser would accept, such as `inf`, or `1.5` where
    // a whole number is needed.
    const Case cases[] = {
        {{}, "--out FILE.wav is required"},
        {{"--out"}, "--out needs a value"},
        {{"--out", "a.wav", "--loud"}, "unknown option '--loud'"},
        {{"--out", "a.wav", "--seconds", "2", "--bars", "1"}, "not both"},
        {{"--out", "a.wav", "--seconds", "0"}, "--seconds must be more than 0"},
        {{"--out", "a.wav", "--seconds", "two"}, "--seconds needs a number"},
        {{"--out", "a.wav", "--seconds", "inf"}, "--seconds needs a number"},
        {{"--out", "a.wav", "--bars", "0"}, "--bars needs a whole number"},
        {{"--out", "a.wav", "--bars", "1.5"}, "--bars needs a whole number"},
        {{"--out", "a.wav", "--rate", "4000"}, "--rate needs a whole number from 8000 to 384000"},
        {{"--out", "a.wav", "--buffer", "0"}, "--buffer needs a whole number"},
        {{"--out", "a.wav", "--buffer", "-5"}, "--buffer needs a whole number"},
        {{"--out", "a.wav", "--tempo", "5"}, "--tempo must be from 10 to 999"},
        {{"--out", "a.wav", "--clock", "wall"}, "--clock must be host, internal or none"},
        {{"--out", "a.wav", "--out", "b.wav"}, "--out is given more than once"},
        {{"--out", "a.wav", "--interleaved=yes"}, "--interleaved takes no value"},
    };
    for (const Case& c : cases) {
        const Outcome result = runCommand(c.arguments);
        EXPECT_EQ(result.status, 2) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("usage: orvek-host render"), std::string::npos);
    }
}

// The arguments are well formed here and the files are at fault, so the status is 1 and the
// message names the file or the failed action. The same `wav` path serves the three MIDI cases, so
// one check after them shows that none of them left an output file.
TEST(RenderCommand, UnreadableFilesExitWithAMessage) {
    ScratchFolder folder;
    const std::string wav = (folder / "a.wav").string();
    Outcome result = runCommand({"--out", wav, "--midi", (folder / "none.mid").string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Could not open"), std::string::npos) << result.err;

    // The file exists and can be opened but stops after four bytes, so the failure has to come
    // from reading its contents.
    test::writeBytes(folder / "bad.mid", {'M', 'T', 'h', 'd'});
    result = runCommand({"--out", wav, "--midi", (folder / "bad.mid").string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("bad.mid"), std::string::npos) << result.err;

    // Opening a FIFO for reading normally waits until a writer appears, and none ever does here.
    // The command has to notice the file type instead of waiting, or this test would hang.
    ASSERT_EQ(::mkfifo((folder / "fifo.mid").c_str(), 0600), 0);
    result = runCommand({"--out", wav, "--midi", (folder / "fifo.mid").string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("fifo.mid is not a regular file"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(wav));

    result = runCommand({"--out", (folder / "no/such/folder.wav").string(), "--seconds", "0.1"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Could not write"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(wav));
}

// Takes a project through both directions: a state made from an edited unit goes in with
// `--state`, a render runs on it, and what `--save-state` writes must rebuild the same workspace
// in a fresh unit.
TEST(RenderCommand, RestoresAndSavesTheHostState) {
    namespace plist = platform::plist;
    ScratchFolder folder;
    auto edited = OrvekAudioUnit::create();
    const OrvekLibraryPattern* pattern = orvek_library_pattern(20);
    orvek_apply_pattern(edited->instrument->pointer, 0, &pattern->pattern, pattern->tempo, 2, -1);
    // The state goes in as an XML property list here, while a later test feeds binary ones, so
    // `--state` is exercised with both encodings.
    platform::writeFileAtomically(folder / "in.plist",
                                  plist::encode(plist::Value(*edited->fullState()), plist::Format::xml));

    // With the internal clock the project's own tempo sets how long a bar lasts, so the file's
    // length reveals whether the state was restored before the length was worked out.
    const Outcome result = runCommand({"--out", (folder / "a.wav").string(), "--clock", "internal", "--bars", "1",
                                       "--state", (folder / "in.plist").string(), "--save-state",
                                       (folder / "out.plist").string()});
    ASSERT_EQ(result.status, 0) << result.err;
    const Wav wav = Wav::read(folder / "a.wav");
    // Four beats of 60 / tempo seconds at 48000 frames a second, rounded to the nearest frame. At
    // 124 BPM, for instance, that is 92903.2, so 92903 frames.
    EXPECT_EQ(wav.left.size(), static_cast<size_t>(std::llround(4 * 60.0 / pattern->tempo * 48000)))
        << "one bar at the restored tempo";

    std::ifstream in(folder / "out.plist", std::ios::binary);
    const platform::Bytes saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto restored = OrvekAudioUnit::create();
    restored->setFullState(*plist::decode(saved).dictionary());
    // The two workspaces are compared byte for byte, so a difference in any field fails the test
    // without the fields being listed here.
    const OrvekWorkspace expected = orvek_workspace(edited->instrument->pointer);
    const OrvekWorkspace actual = orvek_workspace(restored->instrument->pointer);
    EXPECT_EQ(std::memcmp(&expected, &actual, sizeof expected), 0);

    // Two bytes that are no property list stop the run with status 1 and no output. A list that
    // decodes but holds no readable project is treated more gently, as the last test shows.
    test::writeBytes(folder / "bad.plist", {'n', 'o'});
    const Outcome bad = runCommand({"--out", (folder / "b.wav").string(), "--state", (folder / "bad.plist").string()});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("is not a saved host state"), std::string::npos) << bad.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "b.wav"));
}

TEST(RenderCommand, DefaultRenderIsEightBarsOfTheGrooveFollowingTheHost) {
    ScratchFolder folder;
    const Outcome result = runCommand({"--out", (folder / "orvek.wav").string()});
    ASSERT_EQ(result.status, 0) << result.err;
    const Wav wav = Wav::read(folder / "orvek.wav");
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.sampleRate, 48000u);
    // 8 bars of 4 beats at half a second each make 16 s, and 16 * 48000 is 768000.
    EXPECT_EQ(wav.left.size(), 768000u) << "8 bars at 120 BPM";
    EXPECT_GT(wav.peak(), 0.1f);
    // 6000 frames are an eighth of a second, one step at 120 BPM with four steps to the beat, so
    // the sound has to come from the very first step.
    EXPECT_GT(wav.peak(0, 6000), 0.1f) << "the first step sounds at once";
    EXPECT_NE(result.out.find("Rendered 768000 frames (16.000 s) at 48000 Hz"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Peak "), std::string::npos);
    EXPECT_NE(result.out.find("RMS "), std::string::npos);
    EXPECT_NE(result.out.find("the engine followed it (running tempo 120 BPM)"), std::string::npos) << result.out;
}

// Calls `renderToFile` directly, because the summary it returns carries the playhead and the
// running tempo as values and not as printed text. One options object is reused, so what isn't set
// again carries over from render to render.
TEST(RenderCommand, FollowsTheHostTempoAndBeat) {
    ScratchFolder folder;
    RenderOptions options;
    options.out = folder / "slow.wav";
    options.bars = 1;
    options.tempo = 90;
    options.beat = 1; // the groove's second beat at the first frame
    const RenderSummary slow = renderToFile(options);
    // 4 beats * 60 / 90 * 48000 is 128000. At 180 BPM, twice the tempo, the same bar takes half as
    // many frames.
    EXPECT_EQ(slow.frames, 128000u) << "one bar at 90 BPM";
    EXPECT_EQ(slow.runningTempo, 90);
    EXPECT_GT(slow.peak, 0.1f);

    options.out = folder / "fast.wav";
    options.tempo = 180;
    const RenderSummary fast = renderToFile(options);
    EXPECT_EQ(fast.frames, 64000u);
    EXPECT_EQ(fast.runningTempo, 180);

    // Beat 1 is step 4, and the bar ends just before step 20, so the last step played is 19, which
    // is 3 in a pattern of 16.
    EXPECT_EQ(slow.playhead, 3) << "from beat 1 to beat 5: steps 4 to 19 of the 16-step pattern";
    EXPECT_EQ(slow.patternLength, 16u);

    // The 0.01 beat left before beat 1 lasts 0.005 s at 120 BPM, which is 240 frames.
    options.beat = 0.99; // step 4 falls 240 frames into the render at 120 BPM
    options.tempo = 120;
    options.seconds = 240 / 48000.0;
    // The length now comes from `seconds`. The command line refuses the two together, so the bar
    // count of the earlier renders is cleared.
    options.bars.reset();
    EXPECT_EQ(renderToFile(options).playhead, -1) << "no step played in the first 240 frames";
    // Frames count from 0, so a render of 240 frames ends at frame 239 and misses the step at
    // frame 240. One more frame takes it in, which pins the step to the exact frame.
    options.seconds = 241 / 48000.0;
    EXPECT_EQ(renderToFile(options).playhead, 4);
}

// The host's default tempo is 120 and the project's is 124, so the frame count shows which one
// drove the engine: a bar would be 96000 frames at 120 BPM and is 92903 at 124.
TEST(RenderCommand, InternalClockPlaysAtTheProjectTempoWhateverTheBuffers) {
    ScratchFolder folder;
    const Outcome plain = runCommand({"--out", (folder / "plain.wav").string(), "--clock", "internal", "--bars", "1"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(plain.out.find("the engine's own at 124 BPM"), std::string::npos) << plain.out;
    // Neither buffer size divides 92903: the default of 512 leaves 231 frames over and 37 leaves
    // 33, so both runs also meet an uneven end.
    const Outcome sliced = runCommand({"--out", (folder / "sliced.wav").string(), "--clock", "internal", "--bars", "1",
                            "--interleaved", "--buffer", "37"});
    ASSERT_EQ(sliced.status, 0) << sliced.err;

    const Wav a = Wav::read(folder / "plain.wav"), b = Wav::read(folder / "sliced.wav");
    ASSERT_TRUE(a.valid && b.valid);
    EXPECT_EQ(a.left.size(), 92903u) << "one bar at the groove's 124 BPM";
    EXPECT_GT(a.peak(), 0.1f);
    // The samples must be equal, not merely close: neither the buffer size nor the interleaved
    // layout may move a step or change a value.
    EXPECT_TRUE(a.left == b.left && a.right == b.right);
}

// The first render shows that nothing sounds by itself without a clock, so the sound in the second
// can be put down to the MIDI file.
TEST(RenderCommand, WithoutAClockOnlyMidiSounds) {
    ScratchFolder folder;
    const Outcome silent = runCommand({"--out", (folder / "silent.wav").string(), "--clock", "none", "--seconds", "1"});
    ASSERT_EQ(silent.status, 0) << silent.err;
    EXPECT_EQ(Wav::read(folder / "silent.wav").peak(), 0.0f);

    // One kick on channel 10 at beat 1: half a second at the host's 120 BPM, as the file sets no tempo.
    test::writeBytes(folder / "kick.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, //
                                           'M', 'T', 'r', 'k', 0, 0, 0, 13,                         //
                                           0x83, 0x60, 0x99, 36, 120, 0x60, 0x89, 36, 0, 0x00, 0xFF, 0x2F, 0x00});
    const Outcome midi = runCommand({"--out", (folder / "kick.wav").string(), "--clock", "none", "--seconds", "1", "--rate",
                          "44100", "--midi", (folder / "kick.mid").string()});
    ASSERT_EQ(midi.status, 0) << midi.err;
    EXPECT_NE(midi.out.find("MIDI: 2 events"), std::string::npos) << midi.out;
    const Wav kick = Wav::read(folder / "kick.wav");
    ASSERT_TRUE(kick.valid);
    EXPECT_EQ(kick.sampleRate, 44100u);
    // Half a second at 44100 is frame 22050. Exact silence before it and a clear peak in the 2000
    // frames after it catch a note played too early or too late, as well as a time worked out at
    // the wrong sample rate.
    EXPECT_EQ(kick.peak(0, 22050), 0.0f);
    EXPECT_GT(kick.peak(22050, 22050 + 2000), 0.1f);
}

// Each case would destroy or misplace something if it were found out too late, so the test checks
// what is on disk as well as the message.
TEST(RenderCommand, DestinationsThatCannotBeWrittenAreRefusedBeforeRendering) {
    ScratchFolder folder;
    std::filesystem::create_directory(folder / "folder");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    const std::string wav = (folder / "a.wav").string();
    // `folder/../a.wav` differs from the first path as text but leads to the same file, so
    // comparing the two strings wouldn't be enough to refuse it.
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {"the same file twice", {"--out", wav, "--save-state", wav}, "the same file"},
        {"the same file by another name", {"--out", wav, "--save-state", (folder / "folder/../a.wav").string()},
         "the same file"},
        {"out is a folder", {"--out", (folder / "folder").string()}, "Is a directory"},
        {"out is a FIFO", {"--out", (folder / "fifo").string()}, "is not a regular file"},
        {"out in a missing folder", {"--out", (folder / "missing/a.wav").string()}, "missing/a.wav"},
        {"state is a folder", {"--out", wav, "--save-state", (folder / "folder").string()}, "Is a directory"},
        {"state is a FIFO", {"--out", wav, "--save-state", (folder / "fifo").string()}, "is not a regular file"},
        {"state in a missing folder", {"--out", wav, "--save-state", (folder / "missing/s.plist").string()},
         "missing/s.plist"},
    };
    for (const auto& c : cases) {
        // The old contents are put back before each case, so a case that overwrites them is caught
        // by its own check and can't affect the next.
        test::writeBytes(folder / "a.wav", {'o', 'l', 'd'});
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--seconds", "0.01"});
        const Outcome result = runCommand(arguments);
        EXPECT_NE(result.status, 0) << c.what;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.what << ": " << result.err;
        EXPECT_EQ(test::readBytes(folder / "a.wav"), (std::vector<std::uint8_t>{'o', 'l', 'd'})) << c.what;
        // The three names are `a.wav`, `folder` and `fifo`. A fourth would be a temporary or
        // partial file left behind.
        EXPECT_EQ(folder.names().size(), 3u) << c.what;
    }
    // A file moved into place under this name would have replaced the FIFO with a regular file.
    EXPECT_TRUE(std::filesystem::is_fifo(folder / "fifo"));

    // The longest name a folder allows is written.
    const std::filesystem::path longest = folder.path() / (std::string(NAME_MAX - 4, 'n') + ".wav");
    // The name is `NAME_MAX` characters long with its extension, so a temporary name made by
    // adding to it would be too long for the folder.
    const Outcome result = runCommand({"--out", longest.string(), "--seconds", "0.01"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(Wav::read(longest).valid);
}

// The state is saved by a run under the default host clock and then opened under the other two, so
// the `--clock` of the new run has to win over the way the project was last driven.
TEST(RenderCommand, InternalClockPlaysARestoredProjectThatFollowedTheHost) {
    ScratchFolder folder;
    const std::string state = (folder / "default.plist").string();
    const Outcome saved = runCommand({"--out", (folder / "a.wav").string(), "--bars", "1", "--save-state", state});
    ASSERT_EQ(saved.status, 0) << saved.err;

    const Outcome internal =
        runCommand({"--out", (folder / "b.wav").string(), "--bars", "1", "--clock", "internal", "--state", state});
    ASSERT_EQ(internal.status, 0) << internal.err;
    // 124 is the project's tempo. The 120 BPM of the host that drove the first run must not have
    // replaced it in the saved state.
    EXPECT_NE(internal.out.find("Clock: the engine's own at 124 BPM"), std::string::npos) << internal.out;
    EXPECT_GT(Wav::read(folder / "b.wav").peak(), 0.1f);

    // The summary names what drove the engine: a stopped host drives nothing.
    const Outcome none =
        runCommand({"--out", (folder / "c.wav").string(), "--bars", "1", "--clock", "none", "--state", state});
    ASSERT_EQ(none.status, 0) << none.err;
    EXPECT_NE(none.out.find("Clock: none"), std::string::npos) << none.out;
    EXPECT_EQ(Wav::read(folder / "c.wav").peak(), 0.0f);
}

TEST(RenderCommand, AStateWithoutAReadableProjectPlaysTheDefaultWithAWarning) {
    namespace plist = platform::plist;
    ScratchFolder folder;
    const struct {
        const char* what;
        plist::Dictionary state;
    } cases[] = {
        {"no entry", plist::Dictionary{{"name", "x"}}},
        {"unknown version", plist::Dictionary{{"Orvek", plist::Dictionary{{"version", 99}}}}},
        {"version 3 without its data", plist::Dictionary{{"Orvek", plist::Dictionary{{"version", 3}}}}},
    };
    for (const auto& c : cases) {
        platform::writeFileAtomically(folder / "odd.plist", plist::encode(c.state, plist::Format::binary));
        const Outcome result = runCommand({"--out", (folder / "a.wav").string(), "--clock", "internal", "--bars",
                                           "1", "--state", (folder / "odd.plist").string()});
        // The render still succeeds: these lists decode properly and only the project inside is
        // absent or unreadable, so the user gets a warning naming the file and the default
        // project.
        EXPECT_EQ(result.status, 0) << c.what << ": " << result.err;
        EXPECT_NE(result.err.find("warning"), std::string::npos) << c.what << ": " << result.err;
        EXPECT_NE(result.err.find("odd.plist"), std::string::npos) << c.what << ": " << result.err;
        EXPECT_GT(Wav::read(folder / "a.wav").peak(), 0.1f) << c.what << ": the default project plays";
    }
}

} // namespace
} // namespace orvek::host

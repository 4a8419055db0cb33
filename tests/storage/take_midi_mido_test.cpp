// A take file read by a MIDI library this project did not write (Debian's python3-mido).
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "../platform/foundation/temp_folder.h"
#include "platform/foundation/atomic_file.h"
#include "storage/take_midi.h"
#include "take_fixtures.h"

namespace {

using Kind = OrvekTakeNoteKind;

// Debian's interpreter first, where python3-mido installs; then whatever python3 the PATH finds.
std::string python() {
    if (std::filesystem::exists("/usr/bin/python3")) {
        return "/usr/bin/python3";
    }
    // The shell's exit status 0 means the command was found. An empty result tells the test to
    // skip.
    return std::system("command -v python3 >/dev/null 2>&1") == 0 ? "python3" : "";
}

// Returns what the command printed and puts the wait status from pclose in status, or -1 when the
// pipe could not be opened.
std::string run(const std::string& command, int& status) {
    std::string output;
    // The deleter closes the pipe if appending to the output throws.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) {
        status = -1;
        return output;
    }
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) {
        output.append(buffer, n);
    }
    // Ownership is released first, so the pipe is closed once, here, where its status can be kept.
    status = ::pclose(pipe.release());
    return output;
}

TEST(OrvekTakeMIDIInterchange, MidoFindsTracksChannelsNotesAndTimes) {
    const std::string interpreter = python();
    if (interpreter.empty()) {
        GTEST_SKIP() << "python3 is not installed";
    }
    OrvekLiveTake take = padTake();
    take.settings.push_back(segment(24000, 60));
    // At 120 BPM one tick is 25 frames, so the gate of 6000 frames becomes 240 ticks and the drum
    // at frame 12000 lands on tick 480. Velocities scale to 127 and round: 0.5 gives 64 and 0.25
    // gives 32. The last acid note has gate 0 and so sounds until the end tick, 1440.
    take.notes = {takeEvent(0, Kind::drum, 0), takeEvent(0, Kind::acidNote, 45, 1.0f, 6000),
                  takeEvent(100, Kind::padStart, 2, 1.0f, 7), takeEvent(12000, Kind::drum, 9, 0.5f),
                  takeEvent(24000, Kind::acidNote, 57, 0.25f, 0, 0)};
    TempFolder folder;
    const std::filesystem::path file = folder.path() / "take.mid";
    platform::writeFileAtomically(file, OrvekTakeMIDI::encode(take));

    // The script is found beside this source file, so the test does not depend on the working
    // directory.
    const std::filesystem::path script = std::filesystem::path(__FILE__).parent_path() / "read_take_midi.py";
    int status = 0;
    // The quotes keep paths with spaces in one piece. Error output is merged in, so a Python
    // traceback appears in the message of the assertion below, though it would also break the
    // exact comparison.
    const std::string output = run(interpreter + " '" + script.string() + "' '" + file.string() + "' 2>&1", status);
    ASSERT_EQ(status, 0) << output;
    // Frame 100 is tick 4 at 120 BPM; frame 24000 is tick 960, where 60 BPM starts; the end of
    // the take (frame 48000) is 480 ticks later.
    EXPECT_EQ(output,
              "type 1 ticks 960\n"
              "track Orvek Tempo\n"
              "take ORVEK-TAKE\x01 0\n"
              "tempo 500000 0\n"
              "tempo 1000000 960\n"
              "end 1440\n"
              "track Orvek Drums\n"
              "note_on 10 36 102 0\n"
              "note_off 10 36 0 90\n"
              "note_on 10 82 64 480\n"
              "note_off 10 82 0 570\n"
              "end 1440\n"
              "track Orvek Acid Bass\n"
              "note_on 2 45 127 0\n"
              "note_off 2 45 0 240\n"
              "note_on 2 57 32 960\n"
              "note_off 2 57 0 1440\n"
              "end 1440\n"
              "track Orvek Samples\n"
              "note_on 3 38 127 4\n"
              "note_off 3 38 0 94\n"
              "end 1440\n");
}

} // namespace

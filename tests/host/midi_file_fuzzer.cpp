// libFuzzer target: the host's Standard MIDI File reader. Any input may be refused with a
// HostError; nothing may crash, and an accepted file yields events in time order, at finite
// times from 0, at every default tempo the render command allows.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "host/host_error.h"
#include "host/midi_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orvek::host::MidiFile file;
    try {
        file = orvek::host::MidiFile::parse(std::span(data, size), "fuzz.mid");
    } catch (const orvek::host::HostError&) {
        return 0;
    }
    for (std::size_t i = 1; i < file.events.size(); ++i) {
        if (file.events[i].tick < file.events[i - 1].tick) __builtin_trap();
    }
    for (const double tempo : {10.0, 120.0, 999.0}) {
        double last = 0;
        for (const orvek::host::TimedMidiEvent& event : file.timedEvents(tempo)) {
            if (!std::isfinite(event.seconds) || event.seconds < last) __builtin_trap();
            if ((event.status & 0x80) == 0 || event.data1 > 127 || event.data2 > 127) __builtin_trap();
            last = event.seconds;
        }
    }
    return 0;
}

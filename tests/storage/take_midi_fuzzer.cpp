// libFuzzer target: reading take MIDI files. Any input may be refused with a corrupt-file, a
// not-a-take or a JSON decoding error; nothing may crash, and every take read back must be valid,
// write again and read back as the same take.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/foundation/file_error.h"
#include "storage/take_midi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    OrvekLiveTake take;
    try {
        take = OrvekTakeMIDI::decode(std::span(data, size));
    } catch (const platform::FileError&) {
        return 0;
    } catch (const OrvekTakeError&) {
        return 0;
    } catch (const platform::DecodingError&) {
        return 0;
    }
    if (!take.isValid()) {
        __builtin_trap();
    }
    platform::Bytes again;
    try {
        again = OrvekTakeMIDI::encode(take);
    } catch (const platform::FileError& error) {
        // A valid take read from a file of at most 12 MiB may still write a longer file.
        if (error.code() != platform::FileError::Code::fileWriteOutOfSpace) {
            __builtin_trap();
        }
        return 0;
    }
    const OrvekLiveTake back = OrvekTakeMIDI::decode(again);
    if (!(back.id == take.id) || back.toJSON() != take.toJSON()) {
        __builtin_trap();
    }
    return 0;
}

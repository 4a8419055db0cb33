// The small 16-bit WAV file of a slice that the slice audition plays.
#pragma once

#include "platform/foundation/bytes.h"
#include "storage/decoded_audio.h"

struct OrvekAuditionWAV {
    // A 44-byte header and the interleaved samples, clamped to -1 to 1, with linear fades of
    // min(frames / 2, 2 ms) frames (at least 1) at both ends, so the first and last frames are
    // silent. The header's rate is the audio's rounded to the nearest integer, halves away from
    // zero. Checks the task for cancellation every 8192 frames.
    static platform::Bytes encode(const OrvekDecodedAudio& audio);
};

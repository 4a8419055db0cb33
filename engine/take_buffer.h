// The fixed-size take buffer: header, notes, settings; allocated once and pre-faulted.
#pragma once

#include <cstdint>

#include "orvek.h"

struct OrvekTakeBuffer {
    static constexpr uint32_t noteCapacity = 32768;
    static constexpr uint32_t settingsCapacity = 8192;

    OrvekTakeInfo info;
    OrvekTakeNote notes[noteCapacity];
    OrvekTakeSettings settings[settingsCapacity];

    // Allocates without throwing and touches every page; null when memory is short.
    static OrvekTakeBuffer* allocate();
    static void release(OrvekTakeBuffer* buffer);
};

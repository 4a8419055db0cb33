// Shared sample audio and the banks of eight prepared pads.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "orvek.h"
#include "sample_player.h"

struct OrvekSampleAsset {
    struct PCM {
        std::vector<float> left;
        std::vector<float> right; // empty for mono
        double sampleRate = 0;
    };
    std::shared_ptr<const PCM> pcm;
};

struct OrvekBankPad {
    uint32_t token = 0; // 0 marks an empty pad
    bool gated = false;
    std::shared_ptr<const OrvekSampleAsset::PCM> pcm;
    orvek::PreparedSamplePad prepared;

    // Fills this pad from an interface pad; an empty, invalid pad when it has no asset or token 0.
    void prepare(const OrvekSamplePad& pad);
};

struct OrvekSampleBank {
    OrvekBankPad pads[8];
    OrvekSampleBank* next = nullptr;
    uint64_t bytes = 0; // 4 * samples over the bank's distinct audio records
};

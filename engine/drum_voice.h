// Synthesised drum voices and the kit tables.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "orvek.h"

namespace orvek {

// Kit 1 and 2 select their tables, any other kit value selects kit 0. Track 0 to 15.
const OrvekPadPatch* padPatch(uint32_t kit, uint32_t track);

// The oscillators of the drum layers over a block of phases (cycles). Each result is bit for bit the
// double-precision expression with std::sin rounded to float: a fast polynomial is kept only where its
// error bound cannot change the rounding, and the expression itself is evaluated everywhere else.
// Sine: sin(2pi c). FM: sin(a sin(2pi m) + 2pi c). Ring: (0.76 sin(2pi m) + 0.24) sin(2pi c).
void sineBlock(const double* carrier, float* out, uint32_t frames);
void fmBlock(const double* carrier, const double* modulator, const double* depth, float* out, uint32_t frames);
void ringBlock(const double* carrier, const double* modulator, float* out, uint32_t frames);

// The builds of those blocks this processor runs, the one they use last.
struct OscillatorKernels {
    const char* name;
    void (*sine)(const double* carrier, float* out, uint32_t frames);
    void (*fm)(const double* carrier, const double* modulator, const double* depth, float* out, uint32_t frames);
    void (*ring)(const double* carrier, const double* modulator, float* out, uint32_t frames);
};
std::span<const OscillatorKernels> oscillatorKernels();

} // namespace orvek

struct OrvekDrumLayer {
    int32_t type = 0; // 0 when ended
    float gain = 0;
    float envelope = 0;
    float envelopeFactor = 0;
    float sweep = 0;
    float sweepFactor = 0;
    float highCoefficient = 0;
    float lowCoefficient = 0;
    float highState = 0;
    float lowState = 0;
    float attackIncrement = 0;
    float attackLevel = 0;
    float amount = 0;
    double carrierPhase = 0;
    double modulatorPhase = 0;
    double carrierIncrement = 0;
    double modulatorIncrement = 0;
    // sin and cos of 2 pi times each phase as the oscillator lanes follow them by rotation, kept
    // between runs (started again from the phase every rotationRestart frames of the layer's age).
    // There the rotated phases (the FM modulator, both ring phases) hold their values at the last
    // such age, as the lanes step them only then.
    double carrierSine = 0;
    double carrierCosine = 1;
    double modulatorSine = 0;
    double modulatorCosine = 1;
    uint32_t burstSpacing = 0;
    uint32_t counter = 0;
};

struct OrvekDrumVoice;

namespace orvek {

// The most frames a voice renders in one run (OrvekDrumVoice::blockFrames).
constexpr uint32_t drumBlockFrames = 256;

// A layer's envelope and age as a run in the lanes found them: from these and the layer, its level
// after each frame of the run follows again (OrvekDrumVoice::replayLevels).
struct LayerStart {
    float envelope;
    uint32_t counter;
};

// The band-passed noise and clap layers (types 4 and 5) of many voices, eight at a time in the lanes
// of one vector: for each (voice, layer index) pair, the samples the layer gives over the next
// `frames` (at most OrvekDrumVoice::blockFrames) in out, exactly as the voice's own render would, the
// layer and the voice's noise seed stepped on, and the layer's state before the run in start. Every
// noise layer of a voice must be in one call, its voice given once per layer; out has room for count
// rounded up to a whole number of lanes.
struct NoiseLanes {
    static constexpr uint32_t lanes = 8;
    static void render(OrvekDrumVoice* const* voices, const uint8_t* layerIndex, uint32_t count, uint32_t frames,
                       float (*out)[drumBlockFrames], LayerStart* start);
};

// The oscillator layers (types 1 to 3) of many voices, four of one type at a time in the lanes of one
// vector, frame by frame: for each (voice, layer index) pair, out and start as for NoiseLanes, each
// sample within a unit in the last place of what the voice's own render gives (the envelope and the
// end exactly), and the layer stepped on. Every pair must have the given type; out has room for count
// rounded up to a whole number of lanes.
struct OscillatorLanes {
    static constexpr uint32_t lanes = 4;
    static void render(int32_t type, OrvekDrumVoice* const* voices, const uint8_t* layerIndex, uint32_t count,
                       uint32_t frames, float (*out)[drumBlockFrames], LayerStart* start);
};

} // namespace orvek

struct OrvekDrumVoice {
    // The most samples render() produces in one call.
    static constexpr uint32_t blockFrames = orvek::drumBlockFrames;

    int32_t track = -1; // -1 when idle
    uint32_t seed = 1;  // xorshift state, never 0
    float level = 0;
    float pan = 0;
    float amplitude = 1;
    float chokeStep = 0;
    bool choked = false;
    OrvekDrumLayer layers[3];

    void start(int32_t track, const OrvekPadPatch& patch, uint32_t hitCount, uint32_t seed, float velocity,
               double rate, float tune, float decay, float punch);
    float tick();
    // The samples tick() would return for the next `frames` calls (at most blockFrames), stopping after
    // the one at which the voice falls silent; returns how many were written. A voice still playing is
    // left as tick() would leave it, except for the noise seed once no noise layer plays (it is never
    // read again); a voice that fell silent may have stepped its layers further.
    uint32_t render(float* out, uint32_t frames);
    // Layer outputs worked out elsewhere, with each layer's state before them (null where the voice
    // renders the layer itself).
    struct LayerRun {
        std::array<const float*, 3> out{};
        std::array<const orvek::LayerStart*, 3> start{};
    };
    // render() with the layers given worked out elsewhere (by NoiseLanes and OscillatorLanes): either
    // every noise layer or none is given; the seed is then left as NoiseLanes leaves it.
    uint32_t renderWithLayers(float* out, uint32_t frames, const LayerRun& given);
    // renderWithLayers() with each sample times `gain` added into left and right, panned by `pan`
    // (1 - pan to the left, 1 + pan to the right): the same products as mixing render's samples.
    uint32_t mixWithLayers(float* left, float* right, float gain, float pan, uint32_t frames, const LayerRun& given);
    static void startLayer(OrvekDrumLayer& layer, const OrvekPadLayer& patchLayer, float scale, float pitch,
                           float decayMultiplier, double rate);
    static float tickLayer(OrvekDrumLayer& layer, float noise);
    // gain x envelope after each of `frames` frames of a layer that was `start` before them and
    // sounding, as its render steps them (+0 once it has ended).
    static void replayLevels(const OrvekDrumLayer& layer, const orvek::LayerStart& start, uint32_t frames,
                             float* level);

private:
    // Each layer's samples and levels over a block: given, rendered here, or the zero row; the level
    // row is null for a given layer, whose levels follow from its start.
    struct LayerRows {
        const float* out[3];
        const float* level[3];
        const orvek::LayerStart* start[3];
        float own[3][blockFrames];
        float ownLevel[3][blockFrames];
    };
    void layerRows(uint32_t frames, const LayerRun& given, LayerRows& rows);
    // The layers summed and times the amplitude into out, up to and including the sample at which the
    // voice falls silent; returns how many were written.
    uint32_t combine(float* out, uint32_t frames, const LayerRows& rows);
    // Unless choked: how many frames sound, the level and the track stepped on as combine() steps them.
    uint32_t soundingFrames(uint32_t frames, const LayerRows& rows);
    // Every layer's level row over the block, given layers' replayed into `replayed`.
    void levelRows(uint32_t frames, const LayerRows& rows, float (*replayed)[blockFrames], const float** levels) const;
};

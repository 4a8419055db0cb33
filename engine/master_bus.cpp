// The master bus: input clips, Tone, Filter, Width, Drive, compressor and output limiter.
#include <bit>

#include "engine.h"
#include "master_bus_kernel.h"

using namespace orvek::master_bus;

// Both functions come from the same instantiation, so that a block gets the same arithmetic
// whether it takes the run or the silence path.
const Form orvek::master_bus::exactForm = {runBus<false>, busSilence<false>};

namespace {

const Form& chooseFastForm() {
#ifdef ORVEK_MASTER_BUS_FUSED
    // This runs during static initialisation, possibly before the runtime has filled in its own
    // processor data, which the checks below read.
    __builtin_cpu_init();
    // Both features are required, because the fused code may use instructions from either and
    // would fault on a processor that lacks one.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return fusedForm;
#endif
    return exactForm;
}

// Worked out once while the program starts, before any engine exists.
const Form& chosenFastForm = chooseFastForm();

} // namespace

// The reference is bound during start-up, so static initialisers in other files must not rely on
// this.
const Form& orvek::master_bus::fastForm() { return chosenFastForm; }

// With knee 0.75 and headroom 0.24, an input of 1 is 0.25 over and gives 0.75 + 0.25 * 0.24 /
// 0.49, about 0.872.
float orvekSoftClip(float x, float knee, float headroom) { return softClip(x, knee, headroom); }

void OrvekMasterBus::reset() {
    toneLeft = 0;
    toneRight = 0;
    filterLeft = 0;
    filterRight = 0;
    compressorGain = 1;
    // With known false, the next silent block computes its frames again.
    settled = Settled{};
}

namespace {

BusSettings busSettings(const OrvekMix& mix, float toneCoefficient, float filterCoefficient) {
    const float drive = mix.effects[1];
    // Filled by position. Macros 1 and 3 at 0.5 give a tilt of exactly 0 and a width of exactly 1,
    // which skips the width stage. A drive of 1 gives gains of 3 before the clip and 1.5 as the
    // divisor after it.
    return {(mix.macros[1] - 0.5f) * 0.92f,
            mix.effects[0],
            2.0f * mix.macros[3],
            drive,
            2.0f * drive + 1.0f,
            0.5f * drive + 1.0f,
            mix.macros[2] > mix.effects[2] ? mix.macros[2] : mix.effects[2],
            toneCoefficient,
            filterCoefficient};
}

// The filter and compressor states of the bus, for a run, and back.
BusState stateOf(const OrvekMasterBus& master) {
    return {master.toneLeft, master.toneRight, master.filterLeft, master.filterRight, master.compressorGain};
}

// Has to mirror stateOf: a state left out here would fall back to its old value at the next block.
void keepState(OrvekMasterBus& master, const BusState& bus) {
    master.toneLeft = bus.toneLeft;
    master.toneRight = bus.toneRight;
    master.filterLeft = bus.filterLeft;
    master.filterRight = bus.filterRight;
    master.compressorGain = bus.compressorGain;
}

} // namespace

void OrvekMasterBus::process(float& left, float& right, float acidLeft, float acidRight, const OrvekMix& mix,
                             float toneCoefficient, float filterCoefficient) {
    BusState bus = stateOf(*this);
    // Leaves settled alone; its key holds the state bits, so changed filters simply stop matching.
    busFrame<false>(bus, left, right, acidLeft, acidRight, busSettings(mix, toneCoefficient, filterCoefficient));
    keepState(*this, bus);
}

void OrvekEngine::masterBus(float& left, float& right, float acidLeft, float acidRight) {
    master.process(left, right, acidLeft, acidRight, snapshot.mix, toneCoefficient, filterCoefficient);
}

namespace {

// True when every sample is +0.
bool allZero(const float* samples, uint32_t frames) {
    // Collecting the bits also catches -0, whose sign bit is set, and NaN. No frames count as
    // silent.
    uint32_t bits = 0;
    for (uint32_t k = 0; k < frames; ++k) bits |= std::bit_cast<uint32_t>(samples[k]);
    return bits == 0;
}

} // namespace

void OrvekEngine::masterBusBlock(float* left, float* right, float acidPan, uint32_t frames) {
    const Form& form = exactReference ? exactForm : chosenFastForm;
    const BusSettings set = busSettings(snapshot.mix, toneCoefficient, filterCoefficient);
    BusState bus = stateOf(master);
    if (acidSilent(acid.envelope, acid.envelopeTarget) && allZero(left, frames) && allZero(right, frames)) {
        // The silence path never sees the voice, so its gate is counted down here: 100 becomes 36
        // after 64 frames.
        acid.gate = gateAfterSilence(acid.gate, frames);
        form.silence(bus, left, right, acidPan, set, frames, master.settled);
    } else {
        form.run(bus, left, right, acid, sampleRate, gains[ORVEK_ACID_TRACK], acidPan, set, frames);
    }
    keepState(master, bus);
}

void OrvekEngine::masterBusSilence(float* left, float* right, float acidPan, uint32_t frames) {
    const Form& form = exactReference ? exactForm : chosenFastForm;
    const BusSettings set = busSettings(snapshot.mix, toneCoefficient, filterCoefficient);
    BusState bus = stateOf(master);
    // Overwrites both buffers without reading them, and leaves the acid gate as it is.
    form.silence(bus, left, right, acidPan, set, frames, master.settled);
    keepState(master, bus);
}

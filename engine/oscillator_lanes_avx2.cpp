// The oscillator lane kernel built for AVX2 and FMA (this file alone is compiled with them); chosen
// at start-up where the processor has both.
#ifdef ORVEK_OSC_LANES_AVX2
#include "oscillator_lanes_kernel.h"

void orvek::oscillator_lanes::renderAvx2(int32_t type, State& state, Rows out, uint32_t frames) {
    renderLanes(type, state, out, frames);
}

void orvek::oscillator_lanes::renderSinePairAvx2(State* pair, Rows out, uint32_t frames) {
    renderSinePair(pair, out, frames);
}
#endif

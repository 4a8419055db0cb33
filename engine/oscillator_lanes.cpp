// The oscillator lane kernel for any processor.
#include "oscillator_lanes_kernel.h"

void orvek::oscillator_lanes::renderBaseline(int32_t type, State& state, Rows out, uint32_t frames) {
    renderLanes(type, state, out, frames);
}

void orvek::oscillator_lanes::renderSinePairBaseline(State* pair, Rows out, uint32_t frames) {
    renderSinePair(pair, out, frames);
}

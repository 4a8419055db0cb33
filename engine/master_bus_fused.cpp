// The acid voice and the master bus in the fused form, built for AVX2 and FMA (this file alone is
// compiled with them); chosen at start-up where the processor has both.
#ifdef ORVEK_MASTER_BUS_FUSED
#include "master_bus_kernel.h"

void orvek::master_bus::runFused(BusState& bus, float* left, float* right, OrvekAcidVoice& acid, double rate,
                                 float acidGain, float acidPan, const BusSettings& set, uint32_t frames) {
    runBus<true>(bus, left, right, acid, rate, acidGain, acidPan, set, frames);
}
#endif

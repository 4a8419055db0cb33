// The acid voice and the master bus in the fused form, built for AVX2 and FMA (this file alone is
// compiled with them); chosen at start-up where the processor has both.
#ifdef ORVEK_MASTER_BUS_FUSED
#include "master_bus_kernel.h"

const orvek::master_bus::Form orvek::master_bus::fusedForm = {runBus<true>, busSilence<true>};
#endif

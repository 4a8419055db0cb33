// What every file with vector kernels shares. Nothing from the standard library is used, so that a
// kernel built for one instruction set shares no code with another build.
#pragma once

#define ORVEK_ALWAYS_INLINE inline __attribute__((always_inline))

// A multiply and an add are fused only where the code asks for it.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
// The vectors only pass between inline functions, never across a call boundary.
#pragma GCC diagnostic ignored "-Wpsabi"
#if defined(__FMA__)
#include <immintrin.h>
#endif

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

// On x86-64 a kernel may also be built for AVX2, function by function (ORVEK_TARGET_AVX2), and
// chosen at start-up where the processor runs it; elsewhere both builds are the same code.
#if defined(__x86_64__) && defined(__GNUC__)
#define ORVEK_AVX2_KERNELS 1
#define ORVEK_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define ORVEK_TARGET_AVX2
#endif

namespace {

// The AVX2 build of a kernel where the processor runs AVX2, the baseline build elsewhere.
template <typename Kernel> Kernel avx2OrBaseline([[maybe_unused]] Kernel avx2, Kernel baseline) {
#ifdef ORVEK_AVX2_KERNELS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return avx2;
#endif
    return baseline;
}

} // namespace

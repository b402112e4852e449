#pragma once

// What every file of vector kernels includes before Highway's headers: the instruction sets
// compiled (those SimdPath.h chooses from) and the dispatch to them.

#include "dsp/SimdPath.h"

// ARM: NEON is the baseline of every 64-bit ARM processor, and the only set built there.
#if defined(__aarch64__) || defined(__arm__)
 #ifndef HWY_COMPILE_ONLY_STATIC
  #define HWY_COMPILE_ONLY_STATIC 1
 #endif
#endif

// x86-64: the baseline, SSE4 and AVX2; not SSSE3 (SSE4 is as widespread) nor anything above
// AVX2 (AVX-512 and later: slower clocks on many processors, and twice the code for two more
// lanes of double). Better sets have lower bits, so that is every bit below AVX2's.
#ifndef HWY_DISABLED_TARGETS
 #define HWY_DISABLED_TARGETS (HWY_SSSE3 | (HWY_AVX2 - 1))
#endif

#include <hwy/detect_targets.h>

#include <cstdint>

namespace sat::simd
{
/** The path's name, as tests and benchmarks print it. */
constexpr const char* targetName (std::int64_t target) noexcept
{
    return target == HWY_AVX2  ? "avx2"
        : target == HWY_SSE4   ? "sse4"
        : target == HWY_NEON   ? "neon"
        : target == HWY_EMU128 ? "emu128"
        : target == HWY_SCALAR ? "scalar"
                               : "sse2";
}
} // namespace sat::simd

// NORVA_SIMD_DISPATCH (f, target): the function f as compiled for target (a simd::Target), the
// baseline's where that set is not built. Used where the kernels' file was compiled for every
// set, after Highway's headers (HWY_ONCE).
#if HWY_TARGETS & HWY_AVX2
 #define NORVA_SIMD_AVX2(f) N_AVX2::f
#else
 #define NORVA_SIMD_AVX2(f) HWY_STATIC_DISPATCH (f)
#endif
#if HWY_TARGETS & HWY_SSE4
 #define NORVA_SIMD_SSE4(f) N_SSE4::f
#else
 #define NORVA_SIMD_SSE4(f) HWY_STATIC_DISPATCH (f)
#endif
#define NORVA_SIMD_DISPATCH(f, target)                                                                                 \
 ((target) == ::sat::simd::Target::avx2       ? &NORVA_SIMD_AVX2 (f)                                                   \
      : (target) == ::sat::simd::Target::sse4 ? &NORVA_SIMD_SSE4 (f)                                                   \
                                              : &HWY_STATIC_DISPATCH (f))

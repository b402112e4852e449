#pragma once

#include <cstdlib>
#include <cstring>

#if (defined(__x86_64__) || defined(__amd64__)) && (defined(__GNUC__) || defined(__clang__))
 #define NORVA_SIMD_X86 1
 #include <cpuid.h>
#else
 #define NORVA_SIMD_X86 0
#endif

/** Which instruction set the chain's vector code runs on: one decision, made once on first use
    and shared by every part that dispatches.

    The baseline is what every processor of the architecture runs: on x86-64 the vector
    library's SSE2 build, or its one-lane build ("scalar") where it makes no SSE2 one (Debian
    12's); NEON on 64-bit ARM. On x86-64, SSE4 and AVX2 are used where the processor has them (AVX2 as the
    vector library compiles it: with FMA, BMI2 and F16C beside it); the environment can cap
    the choice with NORVA_SIMD=baseline or NORVA_SIMD=sse4, to compare the paths or rule one
    out.
*/
namespace sat::simd
{

enum class Target
{
    baseline,
    sse4,
    avx2
};

/** The best target this processor runs. */
inline Target processorTarget() noexcept
{
#if NORVA_SIMD_X86
    __builtin_cpu_init();
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __get_cpuid (1, &eax, &ebx, &ecx, &edx);
    const bool pclmul = (ecx & (1u << 1)) != 0, aes = (ecx & (1u << 25)) != 0, f16c = (ecx & (1u << 29)) != 0;

    const bool sse4 = __builtin_cpu_supports ("sse4.1") && __builtin_cpu_supports ("sse4.2") && pclmul && aes;
    const bool avx2 = sse4 && __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma")
        && __builtin_cpu_supports ("bmi2") && f16c;
    return avx2 ? Target::avx2 : (sse4 ? Target::sse4 : Target::baseline);
#else
    return Target::baseline;
#endif
}

/** The processor's best target, capped by NORVA_SIMD. */
inline Target chosenTarget() noexcept
{
    static const Target chosen = []
    {
        const auto best = processorTarget();
        const auto* asked = std::getenv ("NORVA_SIMD");

        if (asked != nullptr && std::strcmp (asked, "baseline") == 0)
            return Target::baseline;
        if (asked != nullptr && std::strcmp (asked, "sse4") == 0 && best == Target::avx2)
            return Target::sse4;
        return best;
    }();

    return chosen;
}

} // namespace sat::simd

#pragma once

#include <cstdlib>
#include <cstring>

/** Where the vector code may use more than the baseline instruction set.

    The baseline is what every processor of the architecture has (SSE2 on x86-64); AVX2 is
    used where the processor has it, unless NORVA_SIMD=baseline is set in the environment
    (to compare the paths, or to rule one out). The decision is made once, on first use, and
    shared by every part that dispatches.
*/
#if (defined(__x86_64__) || defined(__amd64__)) && (defined(__GNUC__) || defined(__clang__))
 #define NORVA_SIMD_X86 1
#else
 #define NORVA_SIMD_X86 0
#endif

namespace sat::simd
{

/** True where the AVX2 path should run: the processor has it and the environment does not
    ask for the baseline. */
inline bool avx2Chosen() noexcept
{
    static const bool chosen = []
    {
        const auto* asked = std::getenv ("NORVA_SIMD");

        if (asked != nullptr && std::strcmp (asked, "baseline") == 0)
            return false;

#if NORVA_SIMD_X86
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
#else
        return false;
#endif
    }();

    return chosen;
}

} // namespace sat::simd

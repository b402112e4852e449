// The minimum-phase oversampler's allpass cascades on every lane of a set of lane operations L
// (Lanes.h), written once. Included inside a namespace: sat::allpass for one lane
// (MinimumPhaseKernels.h), and sat::allpass::HWY_NAMESPACE in each instruction set's build of
// the kernels, where four cascades run side by side (MinimumPhaseKernels.cpp). Includes
// nothing itself.

/** K allpasses on every lane of L, each y = a·x + m, then m = x - a·y, as the framework writes
    it. The coefficients and the memories are read from every `lanes`-th value, as many at a
    time as L has lanes. A lane whose lastKeeps is false drops its last allpass's output (a
    delayed path one allpass short: its coefficient there is zero, so the memory only takes the
    input). K is a template argument, and the loops over it unrolled, so the memories stay in
    registers from sample to sample (in a stack array, their stores and loads would sit in the
    chain from each sample to the next: a quarter of Live's cost). */
template <class L, std::size_t K>
struct Cascades
{
    using V = typename L::V;

    Cascades (const float* coefficients, float* memoryToUse, typename L::Mask lastKeepsToUse) noexcept
        : memory (memoryToUse), lastKeeps (lastKeepsToUse)
    {
#pragma GCC unroll 16
        for (std::size_t k = 0; k < K; ++k)
        {
            c[k] = L::load (coefficients + lanes * (int) k);
            m[k] = L::load (memory + lanes * (int) k);
        }
    }

    ~Cascades()
    {
#pragma GCC unroll 16
        for (std::size_t k = 0; k < K; ++k)
            L::store (m[k], memory + lanes * (int) k);
    }

    Cascades (const Cascades&) = delete;
    Cascades& operator= (const Cascades&) = delete;

    NORVA_LANES_INLINE V operator() (V x) noexcept
    {
#pragma GCC unroll 16
        for (std::size_t k = 0; k < K; ++k)
        {
            const V y = c[k] * x + m[k];
            m[k] = x - c[k] * y;
            x = k < K - 1 ? y : L::select (lastKeeps, y, x);
        }
        return x;
    }

    float* memory;
    typename L::Mask lastKeeps;
    V c[K], m[K];
};

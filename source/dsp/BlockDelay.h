#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace sat
{

/** A delay by a whole number of samples for up to two channels, a block at a time: the dry
    path's alignment with the oversampled wet path. A ring as long as the delay, read and
    refilled with plain copies, where an interpolating delay line spends a read, a write, an
    interpolation and two index updates on every sample (the DryCopyAndDelay benchmark shows
    the difference). prepare allocates; nothing else does.
*/
class BlockDelay
{
public:
    static constexpr int maxChannels = 2;

    /** Makes room for delays up to maxDelay samples, clears and sets the delay to 0. */
    void prepare (int maxDelay)
    {
        for (auto& ring : rings)
            ring.assign ((size_t) std::max (maxDelay, 1), 0.0f);
        setDelay (0);
    }

    /** Sets the delay (clamped to what prepare made room for) and forgets the past. */
    void setDelay (int samples) noexcept
    {
        delay = std::clamp (samples, 0, (int) rings[0].size());
        reset();
    }

    int getDelay() const noexcept { return delay; }

    /** Forgets the past: the next delay samples out are silence. */
    void reset() noexcept
    {
        for (auto& ring : rings)
            std::fill (ring.begin(), ring.end(), 0.0f);
        position.fill (0);
    }

    /** out[i] is what came in delay samples before in[i]; in and out must not overlap. */
    void process (int channel, const float* in, float* out, int n) noexcept
    {
        if (delay == 0)
        {
            std::memcpy (out, in, sizeof (float) * (size_t) n);
            return;
        }

        // The ring holds the last `delay` inputs, the oldest at `at`.
        auto* ring = rings[(size_t) channel].data();
        int& at = position[(size_t) channel];

        // A block at least as long as the delay: the ring comes out whole (oldest first), the
        // block's start follows it, and its last `delay` samples become the ring. Three or four
        // copies, where a short delay (Live's 6 samples) chunked through the ring took
        // hundreds of tiny ones per block.
        if (n >= delay)
        {
            const int older = delay - at;
            std::memcpy (out, ring + at, sizeof (float) * (size_t) older);
            std::memcpy (out + older, ring, sizeof (float) * (size_t) at);
            std::memcpy (out + delay, in, sizeof (float) * (size_t) (n - delay));
            std::memcpy (ring, in + n - delay, sizeof (float) * (size_t) delay);
            at = 0;
            return;
        }

        // A shorter block: read from the oldest on and write the same number of inputs in
        // their place, wrapping at most once.
        for (int done = 0; done < n;)
        {
            const int m = std::min (n - done, delay - at);
            std::memcpy (out + done, ring + at, sizeof (float) * (size_t) m);
            std::memcpy (ring + at, in + done, sizeof (float) * (size_t) m);
            done += m;
            at = at + m == delay ? 0 : at + m;
        }
    }

private:
    std::array<std::vector<float>, maxChannels> rings;
    std::array<int, maxChannels> position {};
    int delay = 0;
};

} // namespace sat

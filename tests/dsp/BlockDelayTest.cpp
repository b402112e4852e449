/*
 * Checks that the delay returns its input bit for bit, shifted by whole samples with zeros in
 * front, whatever the block sizes. The order of calls is `prepare` with the longest delay,
 * `setDelay`, then `process` for each channel in turn.
 */
#include "dsp/BlockDelay.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** Each channel's input is its own ramp, so a sample out of place or from the other channel
    shows. */
float inputAt (int channel, long i) { return (float) (i + 1) * (channel == 0 ? 1.0f : -0.5f); }
} // namespace

TEST (BlockDelay, DelaysEachChannelByWholeSamplesWhateverTheBlocks)
{
    // Delays shorter and longer than the blocks, blocks that end mid-ring and exactly on its end.
    struct Case
    {
        int delay;
        std::vector<int> blocks;
    };
    const Case
        cases[] = {
            { 0, { 5, 1, 64 } },          { 1, { 1, 1, 7, 512 } },   { 3, { 2, 3, 4, 6 } },
            { 61, { 512, 512, 61 } },     { 65, { 7, 64, 1, 130 } }, { 64, { 64, 32, 96, 64 } },
            { 6, { 512, 5, 512, 7, 6 } }, // Live's, blocks far longer than the ring, from any position in it
        };

    for (const auto& c : cases)
    {
        sat::BlockDelay delay;
        delay.prepare (4096);
        delay.setDelay (c.delay);

        // Samples already finished in each channel. It moves on only after channel 1, because both
        // channels take the same block from the same position.
        long done = 0;
        for (int n : c.blocks)
            for (int ch = 0; ch < 2; ++ch)
            {
                // The output is prefilled with 99, so the leading zeros must be written by
                // `process` and cannot be left over from the vector.
                std::vector<float> in ((size_t) n), out ((size_t) n, 99.0f);
                for (int i = 0; i < n; ++i)
                    in[(size_t) i] = inputAt (ch, done + i);
                delay.process (ch, in.data(), out.data(), n);

                for (int i = 0; i < n; ++i)
                {
                    // With delay 3 and blocks of 2 then 3, the second block starts at done = 2:
                    // its first sample has source -1 and must be 0, its next has source 0 and must
                    // be 1 on the left, -0.5 on the right.
                    const long source = done + i - c.delay;
                    const float expected = source < 0 ? 0.0f : inputAt (ch, source);
                    ASSERT_EQ (out[(size_t) i], expected)
                        << "delay " << c.delay << ", channel " << ch << ", sample " << done + i;
                }
                if (ch == 1)
                    done += n;
            }
    }
}

TEST (BlockDelay, ResetAndNewDelayForgetThePastAndDelaysAreClamped)
{
    sat::BlockDelay delay;
    delay.prepare (16);
    delay.setDelay (100);
    EXPECT_EQ (delay.getDelay(), 16) << "clamped to the room prepared";

    std::vector<float> ones (40, 1.0f), out (40);
    delay.process (0, ones.data(), out.data(), 40);
    EXPECT_EQ (out[15], 0.0f);
    EXPECT_EQ (out[16], 1.0f);

    // The reset pass must run first: it expects the delay of 16 to survive, while the other pass
    // changes it to 4 for good.
    for (bool newDelay : { false, true })
    {
        // Fills the delay with ones, so anything kept from the past would show as a 1 where
        // silence is due.
        delay.process (0, ones.data(), out.data(), 40);
        if (newDelay)
            delay.setDelay (4);
        else
            delay.reset();
        delay.process (0, ones.data(), out.data(), 40);
        const int silent = newDelay ? 4 : 16;
        EXPECT_EQ (out[(size_t) silent - 1], 0.0f) << (newDelay ? "after setDelay" : "after reset");
        EXPECT_EQ (out[(size_t) silent], 1.0f) << (newDelay ? "after setDelay" : "after reset");
    }
}

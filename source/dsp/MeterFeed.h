#pragma once

#include <algorithm>
#include <atomic>

namespace sat
{

/** What the chain publishes for the editor's meters, written once per block by the audio
    thread and read by the message thread at any time. */
struct MeterFeed
{
    std::atomic<float> valveCurrent { 0.55f };
    std::atomic<float> valveActivity { 0.0f };
    std::atomic<float> inputLevelDb { -100.0f };
    std::atomic<float> outputLevelDb { -100.0f };
    std::atomic<float> matchGainDb { 0.0f };

    void reset() noexcept
    {
        valveCurrent.store (0.55f);
        valveActivity.store (0.0f);
        inputLevelDb.store (-100.0f);
        outputLevelDb.store (-100.0f);
        matchGainDb.store (0.0f);
    }
};

/** The valve current the meter shows, 0..1: the idle current rises with the bias
    (0.22 + 0.065 per bias unit) and sags by up to 27 % under a hot signal. */
inline double valveCurrentFor (double bias, double envelope) noexcept
{
    return (0.22 + 0.065 * bias) * (1.0 - 0.45 * std::min (0.6 * envelope, 1.0));
}

} // namespace sat

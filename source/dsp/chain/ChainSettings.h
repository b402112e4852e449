#pragma once

#include "dsp/Valve.h"

namespace sat
{

/** How the valve stage is oversampled: Live 4x minimum-phase (IIR, a few samples of
    latency), Standard 4x linear-phase (FIR), High 8x linear-phase. */
enum Quality
{
    live = 0,
    standard = 1,
    high = 2
};

/** Everything the chain needs from the knobs for one block, in the parameters' own units
    except mix (0..1). */
struct ChainSettings
{
    Params valve;
    float mix = 1.0f;
    float outputDb = 0.0f;
    bool gainMatch = false;
    bool compare = false;
    int quality = standard;
    bool offlineHigh = false; // renders offline in High, playback padded to High's latency
    bool offline = false;     // the host renders faster than real time
};

} // namespace sat

#pragma once

#include "dsp/Valve.h"

namespace sat
{

/** Everything the chain needs from the knobs for one block, in the parameters' own units
    except mix (0..1). */
struct ChainSettings
{
    Params valve;
    float mix = 1.0f;
    float outputDb = 0.0f;
    bool gainMatch = false;
    bool compare = false;
    bool delta = false; // plays what the chain adds to the dry signal, not the sum
    Quality quality = Quality::standard;
    bool offlineHigh = false; // renders offline in High; playback and export padded to the longer latency
    bool offline = false;     // the host renders faster than real time
};

} // namespace sat

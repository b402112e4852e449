/*
 * Copies the parameters into the plain structs the render chain works from, with chainSettings
 * building on valveParams for the valve part. Reader::raw has already bounded each value, so the
 * integer casts see only finite, in-range numbers.
 */
#include "params/ChainAdapter.h"

namespace params
{

sat::Params valveParams (const Reader& parameters) noexcept
{
    sat::Params p;
    p.drive = parameters.raw (drive);
    p.bias = parameters.raw (bias);
    p.mode = sat::choiceFrom<sat::Mode> ((int) parameters.raw (mode));
    p.overdrive = switchIsOn (parameters.raw (overdrive));
    p.filter = switchIsOn (parameters.raw (filter));
    p.outLevel = parameters.raw (outLevel);
    return p;
}

sat::ChainSettings chainSettings (const Reader& parameters, bool offline) noexcept
{
    sat::ChainSettings s;
    s.valve = valveParams (parameters);
    // Mix runs from 0 to 100, so 25 becomes 0.25.
    s.mix = parameters.raw (mix) * 0.01f;
    s.outputDb = parameters.raw (output);
    s.gainMatch = switchIsOn (parameters.raw (gainMatch));
    s.compare = switchIsOn (parameters.raw (compare));
    s.delta = switchIsOn (parameters.raw (delta));
    s.quality = sat::choiceFrom<sat::Quality> ((int) parameters.raw (quality));
    s.offlineHigh = switchIsOn (parameters.raw (offlineHigh));
    // The one setting that comes from the caller and not from a parameter.
    s.offline = offline;
    return s;
}

} // namespace params

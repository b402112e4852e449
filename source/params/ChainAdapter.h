#pragma once

#include "params/Parameters.h"
#include "dsp/chain/ChainSettings.h"

/** The one place the parameters become the render chain's settings: units converted (Mix's
    percent to 0..1), switches read as on above one half, choices as their enums. Lock-free;
    callable from any thread. */
namespace params
{

/** The six valve-shaping knobs. The mode is truncated towards zero and clamped; anything not a
    number counts as the default. */
sat::Params valveParams (const Reader&) noexcept;

/** Everything the chain reads for a block; offline when the host renders faster than real time. */
sat::ChainSettings chainSettings (const Reader&, bool offline) noexcept;

} // namespace params

#pragma once

namespace sat
{

/** What the framework's oversamplers ask of the half-band filters of 2x stage n (0 first) at
    maximum quality, FIR or IIR alike: normalised transition widths and stopband gains in dB.
    The first stage, which guards the audio band, is twice as steep; each further stage has
    10 dB less stopband attenuation. Our oversamplers ask the framework's designers for the
    same filters, so their coefficients are the framework's. */
struct HalfBandDesign
{
    float widthUp, stopUp, widthDown, stopDown;
};

inline HalfBandDesign maximumQualityStage (int n) noexcept
{
    return { 0.10f * (n == 0 ? 0.5f : 1.0f), -90.0f + 10.0f * (float) n, 0.12f * (n == 0 ? 0.5f : 1.0f),
             -75.0f + 10.0f * (float) n };
}

} // namespace sat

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

/** The half-bands of stage n when the stages only need to keep the audio band clean: the first
    stage is maximumQualityStage (0), which guards the audio band; every later stage passes all
    below that stage's stopband edge, p = 0.56 fs (fs the base rate), and stops only the images
    (going up) and the fold-overs (coming down) that would land there. The framework asks every
    stage for nearly the first one's steepness; a stage at R = 2^(n+1) fs needs a transition
    width (normalised to R) of only 1/2 - 2p/R, so its filters are a fraction as long.

    Coming down, what folds over from such a stage's stopband lands below p; what folds from its
    transition band lands between p and the next stage's Nyquist, where the stages below stop it.

    The stopbands are the framework's, except the second stage coming down at -75 dB instead of
    -65 dB: as long a filter as going up (order 22), which makes three stages' latency a whole
    56 samples, with no allpass needed to round it. */
inline HalfBandDesign audioBandStage (int n) noexcept
{
    const auto framework = maximumQualityStage (n);
    if (n == 0)
        return framework;

    constexpr float firstStopband = 0.56f;
    const float width = 0.5f - 2.0f * firstStopband / (float) (2 << n);
    return { width, framework.stopUp, width, framework.stopDown - (n == 1 ? 10.0f : 0.0f) };
}

} // namespace sat

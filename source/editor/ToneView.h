#pragma once

#include "dsp/Valve.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace params
{
class Reader;
}

/** The harmonics display: the valve's static transfer curve for the current knobs and the
    2nd to 9th harmonics it adds to a sine, in dB against the fundamental. A pure function of
    the parameters, recomputed only when they move (by 0.005 or more, or a switch or the mode);
    it never listens to the audio. Message thread only. */
class ToneView : public juce::Component
{
public:
    explicit ToneView (const params::Reader&);
    ~ToneView() override;

    /** Re-analyses and repaints if the parameters moved since the last analysis. */
    void refresh();

    void paint (juce::Graphics&) override;

    /** Levels of harmonics 1..9 of the analysed output, in dB (0 dB = the test level). */
    const std::array<float, 9>& getLevels() const noexcept { return levels; }

    /** Harmonic levels of the static chain for the given knobs (what refresh stores). */
    static std::array<float, 9> analyse (const sat::Params&);

    /** The view's layout for its size (exposed for checks of the geometry). */
    struct Layout
    {
        explicit Layout (float width, float height);
        float s, gw, gh, g, hx, rw, hL, g2, lh, bh, by, xr;
    };

private:
    const params::Reader& parameters;
    sat::Params shown;
    std::array<float, 9> levels {};
    bool valid = false;
};

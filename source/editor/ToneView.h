#pragma once

#include "dsp/Valve.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace params
{
class Reader;
}
namespace sat
{
struct MeterFeed;
}

/** The harmonics display: the valve's static transfer curve for the current knobs and the
    2nd to 9th harmonics it adds to a sine, in dB against the fundamental, for the sine level
    it names in its corner: a -12 dBFS test tone, or (a click toggles) the recent input peak,
    smoothed and followed in steps of more than 1 dB while it moves (and once more when it
    settles). Recomputed only when the
    knobs (by 0.005 or more, or a switch or the mode) or that level move; the analysis runs on
    the message thread, never on the audio thread. */
class ToneView : public juce::Component, public juce::SettableTooltipClient
{
public:
    ToneView (const params::Reader&, const sat::MeterFeed&);
    ~ToneView() override;

    /** Re-analyses and repaints if the parameters (or the followed level) moved since the
        last analysis. */
    bool refresh();

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    /** Whether the bars follow the input's level instead of the fixed test tone. */
    bool followsInput() const noexcept { return following; }
    void setFollowsInput (bool shouldFollow);
    std::function<void (bool)> onFollowChange; // after a click changed it

    /** The sine level (dBFS) the bars were computed for. */
    float analysedLevelDb() const noexcept { return analysedDb; }

    static constexpr float testLevelDb = -12.0412f; // a sine of peak 0.25

    /** Levels of harmonics 1..9 of the analysed output, in dB (0 dB = the test level). */
    const std::array<float, 9>& getLevels() const noexcept { return levels; }

    /** Harmonic levels of the static chain for the given knobs and sine level (dBFS). */
    static std::array<float, 9> analyse (const sat::Params&, float levelDb = testLevelDb);

    /** The view's layout for its size (exposed for checks of the geometry). */
    struct Layout
    {
        explicit Layout (float width, float height);
        float s, gw, gh, g, hx, rw, hL, g2, lh, bh, by, xr;
    };

private:
    const params::Reader& parameters;
    const sat::MeterFeed& feed;
    sat::Params shown;
    bool following = false;
    float followedDb = testLevelDb, analysedDb = testLevelDb;
    std::array<float, 9> levels {};
    bool valid = false;
};

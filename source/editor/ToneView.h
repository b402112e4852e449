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
    settles). Recomputed only when the knobs (by 0.005 or more, or a switch or the mode) or
    that level move; the analysis runs on the message thread, never on the audio thread. */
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

    /** Where paint puts things at a size, in the view's units (exposed for checks of the
        geometry). Inside margins of 14 units at the sides and 12 at the top and bottom, the
        curve takes a column as wide as the inside is high (all of it, if narrower) with its
        box 2 units in; after a gap of up to 16 the rest is the harmonics: the legend's row,
        a gap of up to 8, the bars, and below them a row of up to 14 for their captions. */
    struct Layout
    {
        explicit Layout (float width, float height);
        float curveWidth, curveHeight; // the curve's box, its top left corner at (16, 14)
        float harmonicsLeft, harmonicsWidth, harmonicsRight;
        float legendHeight; // the legend's row, from the top margin down
        float barsTop, barsHeight;
        float barSlot; // the width of each of the eight bars' slots; the dB figures take 26 units on the right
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

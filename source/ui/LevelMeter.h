#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{

/** A horizontal LED meter over -60..+6 dB with a caption on its left: green below -6 dB,
    amber to -0.5 dB, red above. It only draws what its owner shows it. */
class LevelMeter : public juce::Component
{
public:
    void paint (juce::Graphics&) override;

    /** Segment count for a bar of the given width: one per 6 units, at least eight. */
    static int segmentCount (float barWidth);

    /** Threshold of segment i of n in dB, and its colour when lit. */
    static float threshold (int i, int n);
    static juce::Colour segmentColour (float thresholdDb);

    /** Shows a level in dB; repaints, and answers true, only if another segment lights or goes
        out (a level that wobbles inside one segment costs nothing). */
    bool show (float levelDb);
    float level() const noexcept { return shown; }

    /** How many segments of n a level lights. */
    static int litSegments (float levelDb, int n) noexcept;

    juce::String label;

private:
    int segmentsNow() const noexcept;

    float shown = -60.0f;
    int painted = -1; // segments lit at the last paint
};

} // namespace ui

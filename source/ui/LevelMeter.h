#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{

/** A horizontal LED meter over -60..+6 dB with a caption on its left: green below -6 dB,
    amber to -0.5 dB, red above. It only draws; the owner sets level (dB) and repaints. */
class LevelMeter : public juce::Component
{
public:
    void paint (juce::Graphics&) override;

    /** Segment count for a bar of the given width: one per 6 units, at least eight. */
    static int segmentCount (float barWidth);

    /** Threshold of segment i of n in dB, and its colour when lit. */
    static float threshold (int i, int n);
    static juce::Colour segmentColour (float thresholdDb);

    juce::String label;
    float level = -60.0f;
};

} // namespace ui

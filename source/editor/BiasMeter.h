#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sat
{
struct MeterFeed;
}

/** The analogue valve-current meter: a cream 0..1 scale, a needle that eases a quarter of the
    way to the published current on every paint, a lamp glow that follows the valve's
    activity, and glass and bezel art over it. No timer of its own: the editor repaints it. */
class BiasMeter : public juce::Component
{
public:
    explicit BiasMeter (const sat::MeterFeed&);
    ~BiasMeter() override;

    void paint (juce::Graphics&) override;

    /** The reading the needle shows; negative until the first paint. */
    float getNeedleValue() const noexcept { return needleValue; }

    /** Whether a paint would show something new: the needle still on its way to the reading,
        or another glow. The editor repaints only then, so a still meter costs nothing. */
    bool needsRepaint() const noexcept;

    /** Needle angle for a shown value: -0.82 rad at 0 (and below), +0.82 rad at 1 (and above). */
    static float needleAngle (float value) noexcept;

    /** Alpha byte of the lamp glow for a valve activity of 0..1. */
    static juce::uint8 glowAlpha (float activity) noexcept;

private:
    const sat::MeterFeed& feed;
    float needleValue = -1.0f;
    juce::uint8 paintedGlow = 0;
};

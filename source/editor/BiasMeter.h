#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sat
{
struct MeterFeed;
}

/** The analogue valve-current meter: a cream 0..1 scale, a needle that eases a quarter of the
    way to the published current on every step, a lamp glow that follows the valve's
    activity, and glass and bezel art over it. No timer of its own: the editor steps it. */
class BiasMeter : public juce::Component
{
public:
    explicit BiasMeter (const sat::MeterFeed&);
    ~BiasMeter() override;

    void paint (juce::Graphics&) override;

    /** The reading the needle shows; -1 until the first step. */
    float getNeedleValue() const noexcept { return needleValue; }

    /** One step of the ballistics (the editor's tick): the needle eases a quarter of the way
        to the published current (the first step, and any reading below 0, jump there) and the
        glow likewise to the valve's activity. Repaints, and answers true, only when the
        needle's tip would move by half a device pixel or more from where it was painted, or
        the glow would change visibly: the sub-pixel wobble of a steady signal costs nothing. */
    bool advance();

    /** How far the shown value must move for the needle's tip to travel half a device pixel
        at this size and on-screen scale. */
    float halfPixelOfTravel() const noexcept;

    /** Needle angle for a shown value: -0.82 rad at 0 (and below), +0.82 rad at 1 (and above). */
    static float needleAngle (float value) noexcept;

    /** Alpha byte of the lamp glow for a valve activity of 0..1. */
    static juce::uint8 glowAlpha (float activity) noexcept;

private:
    void step() noexcept;

    const sat::MeterFeed& feed;
    bool stepped = false, painted = false;
    float needleValue = -1.0f, paintedNeedle = 0.0f;
    float glowActivity = 0.0f;
    int paintedGlow = 0;
};

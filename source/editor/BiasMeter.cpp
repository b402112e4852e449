/*
 * Eases a needle and a lamp glow towards two published values and asks for a repaint when the
 * change would show. advance takes one step, then compares the new state with what paint last
 * recorded. paint draws from back to front and stores the needle and glow it drew, which sets the
 * base for the next comparison. Drawing and threshold share needleAngle and tipRadius, so the test
 * measures the same travel that appears on screen.
 */
#include "editor/BiasMeter.h"
#include "editor/EditorColours.h"
#include "dsp/MeterFeed.h"
#include "ui/UiKit.h"

#include <cmath>

namespace
{
// Radians, with 0 straight up: -0.82 + 1.64 = +0.82, so the scale is symmetrical and paint can end
// its arc at -scaleStart. Changing one of the two means changing the other.
constexpr float scaleStart = -0.82f, scaleSpan = 1.64f;

// Two steps of 255 in the glow's opacity: no eye tells them apart.
constexpr int glowSteps = 2;

// The scale's arc, around the needle's pivot below the face; the tip runs 6 units beyond it.
float scaleRadius (float height) noexcept { return 0.92f * std::max (0.0f, height - 20.0f); }
float tipRadius (float height) noexcept { return scaleRadius (height) + 6.0f; }

void strokeArc (juce::Graphics& g, juce::Point<float> pivot, float radius, float from, float to, float thickness)
{
    juce::Path arc;
    arc.addCentredArc (pivot.x, pivot.y, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (thickness));
}
} // namespace

BiasMeter::BiasMeter (const sat::MeterFeed& meters) : feed (meters) {}
BiasMeter::~BiasMeter() = default;

float BiasMeter::needleAngle (float value) noexcept
{
    // 0.5 gives -0.82 + 1.64 * 0.5 = 0, the middle of the scale. The initial -1 rests at the left
    // end.
    return value < 0.0f ? scaleStart : scaleStart + scaleSpan * std::min (1.0f, value);
}

juce::uint8 BiasMeter::glowAlpha (float activity) noexcept
{
    const float a = 0.1f + 0.3f * activity;
    // Negated so that a NaN also gives 0 and never reaches the cast.
    if (! (a > 0.0f))
        return 0;
    if (a >= 1.0f)
        return 0xff;
    // The tests above keep the product within a byte: activity 0.5 gives 0.25 * 255 = 63.75,
    // rounded to 64.
    return (juce::uint8) juce::roundToInt (a * 255.0f);
}

float BiasMeter::halfPixelOfTravel() const noexcept
{
    auto deviceScale = juce::Component::getApproximateScaleFactorForComponent (this);
    if (auto* peer = getPeer())
        deviceScale *= (float) peer->getPlatformScaleFactor();
    // Device pixels the tip covers from 0 to 1. At height 120 and scale 1 the tip radius is 98 and
    // the travel 98 * 1.64 = 160.7, so half a pixel is about 0.0031 of the scale. The floor of
    // 0.01 keeps a zero scale out of the divisor.
    const float travelPerUnit = tipRadius ((float) getHeight()) * scaleSpan * std::max (deviceScale, 0.01f);
    return travelPerUnit > 0.0f ? 0.5f / travelPerUnit : 1.0f;
}

void BiasMeter::step() noexcept
{
    const float reading = feed.valveCurrent.load();
    const float activity = feed.valveActivity.load();
    // A negative value is no place on the scale: easing into or out of it would show currents that
    // were never published, so both directions jump. Otherwise a needle at 0.2 with a reading of
    // 0.6 goes to 0.3, then 0.375.
    const bool jump = ! stepped || reading < 0.0f || needleValue < 0.0f;
    needleValue = jump ? reading : needleValue + (reading - needleValue) * 0.25f;
    glowActivity = ! stepped ? activity : glowActivity + (activity - glowActivity) * 0.25f;
    stepped = true;
}

// The state moves on at every call, repainted or not. Dividing the angle difference by scaleSpan
// turns it back into scale units, as halfPixelOfTravel gives them; since angles are clamped, a
// reading that wanders above 1 asks for no needle repaint.
bool BiasMeter::advance()
{
    step();
    // Compared with what was painted, not with the last step, so a slow drift still arrives.
    const bool needleMoved = ! painted
        || std::abs (needleAngle (needleValue) - needleAngle (paintedNeedle)) / scaleSpan >= halfPixelOfTravel();
    const bool glowChanged = std::abs ((int) glowAlpha (glowActivity) - paintedGlow) >= glowSteps;
    if (! (needleMoved || glowChanged))
        return false;
    repaint();
    return true;
}

void BiasMeter::paint (juce::Graphics& g)
{
    const float width = (float) getWidth(), height = (float) getHeight();
    const float faceWidth = std::max (0.0f, width - 20.0f), faceHeight = std::max (0.0f, height - 20.0f);
    const juce::Rectangle<float> face (10.0f, 10.0f, faceWidth, faceHeight);
    // At height 120 the face is 100 high, the pivot lies at y = 128 and the arc's top at 128 - 92
    // = 36, leaving room above it for ticks and numbers.
    const juce::Point<float> pivot (10.0f + 0.5f * faceWidth, 10.0f + 1.18f * faceHeight); // below the face
    const float radius = scaleRadius (height);
    const juce::Colour ink (0xff2a2520);

    g.setGradientFill (juce::ColourGradient (ui::colours::meterFace, pivot.x, 10.0f,
                                             ui::darkenedTo (ui::colours::meterFace, 0.8f), pivot.x, 10.0f + faceHeight,
                                             false));
    g.fillRoundedRectangle (face, 6.0f);

    if (! stepped)
        step(); // painted before the editor's first tick
    painted = true;
    const auto glow = glowAlpha (glowActivity);
    paintedGlow = glow;
    // Radial: strongest at the middle of the face's bottom edge, gone at a distance of one face
    // height.
    g.setGradientFill (juce::ColourGradient (ui::colours::lamp.withAlpha (glow), pivot.x, 10.0f + faceHeight,
                                             ui::colours::lamp.withAlpha ((juce::uint8) 0), pivot.x, 10.0f, true));
    g.fillRoundedRectangle (face, 6.0f);

    g.setColour (juce::Colour (0xcc2a2520));
    strokeArc (g, pivot, radius, scaleStart, -scaleStart, 1.4f);
    g.setColour (juce::Colour (0xcc3d8a5a));
    // The band covers 0.25 to 0.32 on the scale: (-0.41 + 0.82) / 1.64 and (-0.2952 + 0.82) /
    // 1.64. Its angles are fixed and do not follow scaleStart or scaleSpan.
    strokeArc (g, pivot, radius - 4.0f, -0.41f, -0.2952f, 5.0f);

    g.setFont (ui::uiFont (10.0f, true));
    for (int i = 0; i <= 10; ++i)
    {
        const float v = 0.1f * (float) i;
        const float a = scaleStart + scaleSpan * std::min (1.0f, v);
        const bool major = i % 2 == 0;
        g.setColour (ink);
        g.drawLine ({ ui::onAngle (pivot, radius, a), ui::onAngle (pivot, radius + (major ? 9.0f : 5.0f), a) },
                    major ? 1.4f : 1.0f);
        if (major)
            g.drawText (juce::String (v, 1),
                        juce::Rectangle<float> (32.0f, 14.0f).withCentre (ui::onAngle (pivot, radius + 19.0f, a)),
                        juce::Justification::centred, true);
    }

    g.setColour (juce::Colour (0xbf2a2520));
    g.setFont (ui::engraved (11.0f, true, 0.12f));
    g.drawText ("VALVE CURRENT  mA",
                juce::Rectangle<float> (24.0f, 10.0f + faceHeight - 24.0f, std::max (0.0f, faceWidth - 28.0f), 14.0f),
                juce::Justification::centredLeft, true);

    paintedNeedle = needleValue;
    const float angle = needleAngle (needleValue);
    const auto tip = ui::onAngle (pivot, tipRadius (height), angle);

    {
        // The needle starts at a pivot below the face, so it is clipped to the face. Leaving this
        // block also brings back the caption's colour, on which the images below depend.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (face.toNearestInt());
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x2e));
        g.drawLine ({ pivot + juce::Point<float> (2.0f, 2.0f), tip + juce::Point<float> (2.0f, 2.0f) }, 2.0f);
        g.setColour (juce::Colour (0xff1c1a18));
        g.drawLine ({ pivot, tip }, 1.6f);
        g.setColour (ui::darkenedTo (kAccent, 0.8333333f));
        g.drawLine ({ ui::onAngle (pivot, radius - 14.0f, angle), tip }, 2.0f);
    }

    // Glow and glass take the caption colour's opacity (0xbf), as the colour left in the context.
    const auto stretch = [&face] (const juce::Image& img)
    {
        return juce::AffineTransform::scale (face.getWidth() / (float) img.getWidth(),
                                             face.getHeight() / (float) img.getHeight())
            .translated (10.0f, 10.0f);
    };
    for (auto* name : { "meterglow_png", "glass_png" })
        if (const auto img = art::image (name); img.isValid())
            g.drawImageTransformed (img, stretch (img), false);

    art::nine (g, art::image ("bezel_png"), { 0.0f, 0.0f, width, height }, 40);
}

#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

/** The rack look's shared colours and the small drawing helpers every painter uses. */
namespace ui
{

/** Named colours every painter of the editor and the control kit shares. */
namespace colours
{
inline const juce::Colour text { 0xffeee2c9 };
inline const juce::Colour dim { 0xffa69a87 };
inline const juce::Colour copper { 0xffc8925e };
inline const juce::Colour lamp { 0xffffb84d };
inline const juce::Colour meterFace { 0xfff3e2bd };
inline const juce::Colour track { 0xff2d2924 };
inline const juce::Colour border { 0xff38332d };
inline const juce::Colour well { 0xff0a0a0a };
inline const juce::Colour brass { 0xffd9b98c };
inline const juce::Colour coral { 0xffff6b5b };
inline const juce::Colour signal { 0xffff4d4d };
} // namespace colours

/** The colour with an alpha byte (0..255). */
inline juce::Colour alpha (juce::Colour c, int alphaByte) noexcept { return c.withAlpha ((juce::uint8) alphaByte); }

/** A colour darkened to k: red, green and blue each multiplied by k and truncated, alpha kept. */
inline juce::Colour darkenedTo (juce::Colour c, float k) noexcept
{
    return juce::Colour ((juce::uint8) ((float) c.getRed() * k), (juce::uint8) ((float) c.getGreen() * k),
                         (juce::uint8) ((float) c.getBlue() * k), c.getAlpha());
}

/** The point at radius and angle (radians, clockwise from twelve o'clock) around centre. */
inline juce::Point<float> onAngle (juce::Point<float> centre, float radius, float angle) noexcept
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

} // namespace ui

/*
 * Draws the plug-in's knobs and lamp buttons and sets the colours its menus, text fields and
 * tooltips fall back on. Knob drawing reads its options from the slider's own property set, so
 * setKnobCap and the paint code share no state beyond the "cap" entry. Ring density and lit dots
 * come from knobDotCount and knobDotLit, and a button's lamp and caption positions from
 * ToggleLamp, which keeps that arithmetic free of any graphics context. Each control is painted
 * back to front, so the order of the drawing calls decides what covers what.
 */
#include "ui/TandemLook.h"
#include "ui/ArtDrawing.h"
#include "ui/Lettering.h"
#include "ui/Palette.h"
#include "ui/RackSkin.h"

#include <cmath>

namespace ui
{

namespace
{
juce::Colour brightened (juce::Colour c, float k)
{
    // Divides the distance to white by k: with k = 1.55, 0 becomes 90 and 255 stays 255. k must be
    // at least 1, or dark channels would fall below 0 before the cast.
    const auto lift = [k] (juce::uint8 v) { return (juce::uint8) (255.0f - (255.0f - (float) v) / k); };
    return juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), c.getAlpha());
}

// Takes a diameter, so callers holding a radius double it.
void fillCircle (juce::Graphics& g, juce::Point<float> centre, float diameter)
{
    g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (centre));
}

/** An image scaled into a square of the given side around centre; with fillAlpha, only its
    alpha is used, filled with the current colour. */
void drawSquare (juce::Graphics& g, const juce::Image& img, juce::Point<float> centre, float side, bool fillAlpha)
{
    // An invalid image has zero width and height, which would make the scale below infinite; art
    // that is absent is simply not drawn.
    if (! img.isValid())
        return;
    const auto t = juce::AffineTransform::scale (side / (float) img.getWidth(), side / (float) img.getHeight())
                       .translated (centre.x - 0.5f * side, centre.y - 0.5f * side);
    g.drawImageTransformed (img, t, fillAlpha);
}
} // namespace

TandemLook::TandemLook()
{
    // Fully transparent, so the outlines and backgrounds given this colour disappear and the panel
    // shows through.
    const juce::Colour clear (0x00000000);
    setColour (juce::Slider::textBoxTextColourId, colours::text);
    setColour (juce::Slider::textBoxOutlineColourId, clear);
    setColour (juce::Slider::textBoxBackgroundColourId, clear);
    setColour (juce::Slider::textBoxHighlightColourId, alpha (colours::copper, 0x4c));
    setColour (juce::Label::textColourId, colours::text);
    setColour (juce::TextEditor::textColourId, colours::text);
    setColour (juce::TextEditor::backgroundColourId, colours::well);
    setColour (juce::TextEditor::outlineColourId, clear);
    setColour (juce::TextEditor::focusedOutlineColourId, clear);
    setColour (juce::CaretComponent::caretColourId, colours::text);
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff111112));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff000000));
    setColour (juce::ComboBox::textColourId, colours::text);
    setColour (juce::ComboBox::arrowColourId, colours::copper);
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff1a1a1b));
    setColour (juce::PopupMenu::textColourId, colours::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, alpha (colours::copper, 0x4c));
    setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (0xff1a1a1b));
    setColour (juce::TooltipWindow::textColourId, colours::text);
    setColour (juce::TooltipWindow::outlineColourId, alpha (colours::copper, 0x80));
}

TandemLook::~TandemLook() = default;

juce::Font TandemLook::getLabelFont (juce::Label&) { return uiFont (12.5f, false); }

juce::Label* TandemLook::createSliderTextBox (juce::Slider& slider)
{
    // The base class copies the slider's text colour onto the label, so the ink has to be set
    // after this call to take effect.
    auto* box = juce::LookAndFeel_V4::createSliderTextBox (slider);
    // The framework's box, its text centred already, lettered in the plate's ink.
    box->setColour (juce::Label::textColourId, alpha (plateInk(), 0xd9));
    return box;
}

//==============================================================================
int knobDotCount (int width, int height)
{
    // Must stay the same formula as R in drawRotarySlider. A 74 x 74 area gives exactly 34 and so
    // 11 dots; 75 x 75 gives 34.5 and 21. Both counts are odd, which puts one dot exactly at
    // mid-travel.
    const float radius = (float) std::min (width, height) / 2.0f - 3.0f;
    return radius > 34.0f ? 21 : 11;
}

bool knobDotLit (float t, float position, bool bipolar)
{
    const float origin = bipolar ? 0.5f : 0.0f;
    // The 0.001 slack lets a dot level with the pointer light despite rounding. Bipolar at 0.7
    // spans 0.499 to 0.701, so on an 11-dot ring the dots at 0.5, 0.6 and 0.7 are lit.
    const float lo = std::min (position, origin) - 0.001f, hi = std::max (position, origin) + 0.001f;
    // Within 0.004 of the origin nothing lights; otherwise the slack would leave the origin's dot
    // lit on a knob at rest.
    return std::abs (position - origin) > 0.004f && t >= lo && t <= hi;
}

void TandemLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position, float a0,
                                   float a1, juce::Slider& slider)
{
    const auto knobColour = slider.findColour (juce::Slider::rotarySliderFillColourId);
    // A slider without the property counts as unipolar, lit from the start of its travel.
    const bool bipolar = (bool) slider.getProperties().getWithDefault ("bipolar", false);

    const juce::Point<float> c ((float) x + (float) width / 2.0f, (float) y + (float) height / 2.0f);
    const float R = (float) std::min (width, height) / 2.0f - 3.0f;
    const int n = knobDotCount (width, height);
    const auto litColour = knobColour.interpolatedWith (colours::lamp, 0.55f);

    for (int i = 0; i < n; ++i)
    {
        const float t = (float) i / (float) (n - 1);
        const auto q = onAngle (c, R - 1.5f, a0 + t * (a1 - a0));
        // The first, middle and last dots are larger, marking the ends and centre of the travel.
        const float dot = (i == 0 || i == n / 2 || i == n - 1) ? 2.8f : 2.0f;

        if (knobDotLit (t, position, bipolar))
        {
            // The faint halo, 2.6 times the dot's width, goes down first so the solid dot stays
            // crisp on top.
            g.setColour (alpha (litColour, 0x59));
            fillCircle (g, q, 2.6f * dot);
            g.setColour (litColour);
            fillCircle (g, q, dot);
        }
        else
        {
            g.setColour (alpha (plateInk(), 0x73));
            fillCircle (g, q, dot);
        }
    }

    const float angle = a0 + position * (a1 - a0);
    // Radius the knob's parts are scaled from. An 80 x 80 area gives R = 37, r = 22.9 and a knob
    // image about 73 units wide.
    const float r = 0.62f * R;

    // Images are drawn with the current fill's opacity, and the last dot may have left a
    // translucent colour set, which would make the knob see-through.
    g.setOpacity (1.0f);
    drawSquare (g, art::image ("rack_knob_png"), c, 3.2f * r, false);

    if (slider.getProperties().contains ("cap"))
    {
        // Undoes setKnobCap's widening: the low 32 bits are the ARGB value.
        const auto cap = juce::Colour ((juce::uint32) (juce::int64) slider.getProperties()["cap"]);
        const float rc = 0.62f * r;

        g.setColour (alpha (juce::Colours::black, 0x80));
        fillCircle (g, { c.x, c.y + 0.8f }, 2.0f * (rc + 1.5f));

        // A radial gradient centred up and to the left, running from a lighter cap colour through
        // the plain one at 45% to a darker one, so the cap looks domed and lit from above.
        juce::ColourGradient body (brightened (cap, 1.55f), c.x - 0.45f * rc, c.y - 0.55f * rc,
                                   darkenedTo (cap, 1.0f / 1.55f), c.x + rc, c.y + rc, true);
        body.addColour (0.45, cap);
        g.setGradientFill (body);
        fillCircle (g, c, 2.0f * rc);

        g.setColour (alpha (juce::Colours::white, 0x61));
        g.fillEllipse (
            juce::Rectangle<float> (0.7f * rc, 0.38f * rc).withCentre ({ c.x - 0.28f * rc, c.y - 0.48f * rc }));
    }

    // The 1.8 floor keeps the pointer visible on small knobs; it applies until r reaches about
    // 25.7.
    const float thickness = std::max (0.07f * r, 1.8f);
    g.setColour (skin().pointer);
    // Drawn last so the pointer crosses the cap, whose edge is at 0.62 r. The second, thinner
    // stroke continues it beyond r towards the dots.
    g.drawLine ({ onAngle (c, 0.14f * r, angle), onAngle (c, 0.9f * r, angle) }, thickness);
    g.drawLine ({ onAngle (c, 1.04f * r, angle), onAngle (c, 1.24f * r, angle) }, 0.85f * thickness);
}

void setKnobCap (juce::Slider& slider, juce::Colour colour)
{
    // Stored as 64 bits because an opaque colour such as 0xff336699 exceeds the signed 32-bit
    // range.
    slider.getProperties().set ("cap", (juce::int64) colour.getARGB());
}

//==============================================================================
ToggleLamp::ToggleLamp (float h)
{
    // For h = 26: inner 24, diameter 8.64, centre (14.2, 13), image side about 18.5 and captionX
    // about 22.5. The clamp keeps heights under 2 from going negative.
    const float inner = std::max (h - 2.0f, 0.0f);
    diameter = juce::jlimit (7.0f, 11.0f, 0.36f * inner);
    centre = { 1.0f + std::max (0.55f * inner, 12.0f), 1.0f + 0.5f * inner };
    imageSide = diameter / 0.468f;
    captionX = centre.x + diameter / 2.0f + 4.0f;
}

void TandemLook::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const float w = (float) button.getWidth(), h = (float) button.getHeight();
    // The same inner height as ToggleLamp uses, so the caption's box is centred on the lamp's
    // centre line.
    const float inner = std::max (h - 2.0f, 0.0f);
    const bool on = button.getToggleState();

    // A button being pressed and one switched on share the sunken art; only the lamp tells them
    // apart.
    art::nine (g, art::image (down || on ? "button_down_png" : "button_up_png"), { -0.5f, -0.5f, w + 1.0f, h + 1.0f },
               22);

    if (highlighted && ! on)
    {
        g.setColour (alpha (juce::Colours::white, 0x0a));
        g.fillRoundedRectangle (2.5f, 2.5f, std::max (w - 5.0f, 0.0f), std::max (h - 5.0f, 0.0f), 5.0f);
    }

    const ToggleLamp lamp (h);
    const auto lampColour =
        button.findColour (juce::ToggleButton::tickColourId).interpolatedWith (colours::lamp, 0.55f);
    drawSquare (g, art::image ("lamp_off_png"), lamp.centre, lamp.imageSide, false);

    if (on)
    {
        // One glow image serves twice as a mask: wide and faint for the spill of light, then at
        // the lamp's own size in full colour. A small white spot up and to the left finishes the
        // lens.
        const auto glow = art::image ("lamp_glow_png");
        g.setColour (alpha (lampColour, 0x73));
        drawSquare (g, glow, lamp.centre, 1.7f * lamp.imageSide, true);
        g.setColour (lampColour);
        drawSquare (g, glow, lamp.centre, lamp.imageSide, true);
        g.setColour (alpha (juce::Colours::white, 0xb2));
        fillCircle (g, { lamp.centre.x - 0.08f * lamp.diameter, lamp.centre.y - 0.10f * lamp.diameter },
                    0.28f * lamp.diameter);
    }

    // Captions are lettered in capitals, but a level keeps its unit's spelling ("MATCH +2.5 dB").
    const auto text = button.getButtonText();
    auto caption = text.toUpperCase();
    // Tests the original text, since the capitalised caption ends in " DB". Only the last two
    // letters are replaced, so the space before the unit survives.
    if (text.endsWith (" dB"))
        caption = caption.dropLastCharacters (2) + "dB";
    // Leaves 6 units free on the right; both clamps stop a very narrow button from producing a
    // negative width.
    const float captionWidth = std::max (std::max (w - 1.0f - lamp.captionX, 0.0f) - 6.0f, 0.0f);
    g.setFont (engraved (10.5f, true, 0.14f));
    g.setColour (alpha (juce::Colours::black, 0x8c));
    // A dark copy one unit lower goes first, giving the lettering above it a cut-in edge.
    g.drawText (caption, juce::Rectangle<float> (lamp.captionX, 2.0f, captionWidth, inner),
                juce::Justification::centred, false);
    g.setColour (on ? colours::text : colours::dim);
    g.drawText (caption, juce::Rectangle<float> (lamp.captionX, 1.0f, captionWidth, inner),
                juce::Justification::centred, false);
}

} // namespace ui

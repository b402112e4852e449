// norva-kitsheet: a sheet of every control of the rack kit in its states, drawn offscreen at
// twice the size, for looking at. Usage: norva-kitsheet OUTPUT.png

#include "PluginProcessor.h"
#include "editor/EditorColours.h"
#include "editor/PresetBar.h"
#include "ui/UiKit.h"

#include <cstdio>

namespace
{
// Draws every control into one in-memory image and writes that image as a PNG. A single graphics
// context, scaled by two, serves the whole run, so the layout below is in 1300 by 980 units
// whatever the pixel size. For most controls main first puts the processor's parameter at the
// wanted value, then builds a short-lived control on it, and the sheet paints and captions it.
// Lamp buttons and section frames skip that route and are drawn straight through the look or a
// paint function. Rows sit at fixed heights, so a taller control needs the rows below it moved.
struct Sheet
{
    juce::Graphics& g;
    ui::TandemLook& look;

    void caption (const juce::String& text, int x, int y)
    {
        g.setColour (ui::plateInk());
        g.setFont (ui::uiFont (11.0f, false));
        g.drawText (text, x, y, 240, 14, juce::Justification::centredLeft);
    }

    /** Paints a component with its children at (x, y). */
    void place (juce::Component& c, int x, int y)
    {
        // The component has no parent to inherit a look from, so it borrows the sheet's for the
        // painting and drops it again afterwards.
        c.setLookAndFeel (&look);
        juce::Graphics::ScopedSaveState state (g);
        // The shift adds to the transform already in force: (20, 30) lands on pixel (40, 60). The
        // saved state undoes it on return.
        g.setOrigin (x, y);
        c.paintEntireComponent (g, false);
        c.setLookAndFeel (nullptr);
    }
};

// Takes the value in the parameter's own units, such as -12 for the trim, and normalises it for
// the host-facing setter. The ID must be one the tree holds.
void setParameter (SatProcessor& p, const char* id, float value)
{
    auto* param = p.sessionState().parameterTree().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: norva-kitsheet OUTPUT.png\n");
        return 2;
    }

    // Comes before anything else from the framework and so is destroyed last, after the processor,
    // the look and the controls that rely on it.
    juce::ScopedJuceInitialiser_GUI runtime;
    SatProcessor processor;
    ui::TandemLook look;

    constexpr int width = 1300, height = 980;
    juce::Image image (juce::Image::ARGB, width * 2, height * 2, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (2.0f));
    art::tile (g, art::image ("rack_plate_png"), { 0.0f, 0.0f, (float) width, (float) height }, { 0.0f, 0.0f });
    Sheet sheet { g, look };

    // Knobs: unipolar at 0, 0.3 and 1; bipolar below, at and above the middle; a capped knob; a
    // small one (11 dots).
    struct KnobCase
    {
        const char* what;
        const char* id;
        float value;
        // bipolar also picks the knob's colour: brass if set, the accent if not.
        bool bipolar, cap;
        int size;
    };
    const KnobCase knobs[] = {
        { "drive 0", "drive", 0.0f, false, false, 150 },
        { "drive 3", "drive", 3.0f, false, false, 150 },
        { "drive 10", "drive", 10.0f, false, false, 150 },
        { "trim -12 (bipolar)", "output", -12.0f, true, false, 150 },
        { "trim 0 (bipolar)", "output", 0.0f, true, false, 150 },
        { "trim +18 (bipolar)", "output", 18.0f, true, false, 150 },
        { "out level 9, cap", "out_level", 9.0f, false, true, 150 },
        { "small: 11 dots", "bias", 7.0f, false, false, 92 },
    };
    int x = 20;
    for (const auto& k : knobs)
    {
        // Set before the knob is built, so that the knob starts out at this value. The cases share
        // one processor, and each finished knob stays on the sheet as pixels only.
        setParameter (processor, k.id, k.value);
        ui::Knob knob (processor.sessionState().parameterTree(), k.id, "Knob", k.bipolar ? ui::colours::brass : kAccent,
                       k.bipolar);
        if (k.cap)
            ui::setKnobCap (knob.slider, juce::Colour (0xffc2501a));
        knob.setBounds (0, 0, k.size, k.size + 40);
        sheet.place (knob, x, 30);
        sheet.caption (k.what, x, 14);
        // Seven knobs of 150 put the small one at 20 + 7 * 160 = 1140; it ends at 1232, inside the
        // 1300 width.
        x += k.size + 10;
    }

    // Lamp push-buttons: off, hover, held down, on, in each lamp colour and three heights.
    struct ToggleCase
    {
        const char* what;
        bool on, highlighted, down;
        juce::Colour lamp;
        int h;
    };
    const ToggleCase toggles[] = {
        { "off", false, false, false, ui::colours::coral, 32 },
        { "hover", false, true, false, ui::colours::coral, 32 },
        { "held down", false, true, true, ui::colours::coral, 32 },
        { "on (coral)", true, false, false, ui::colours::coral, 32 },
        { "on (brass)", true, false, false, ui::colours::brass, 32 },
        { "on (signal)", true, false, false, ui::colours::signal, 32 },
        { "on, 18 high", true, false, false, kEven, 18 },
        { "on, 44 high", true, false, false, kEven, 44 },
    };
    x = 20;
    for (const auto& t : toggles)
    {
        juce::ToggleButton button ("MATCH +2.5 dB");
        button.setColour (juce::ToggleButton::tickColourId, t.lamp);
        button.setToggleState (t.on, juce::dontSendNotification);
        button.setBounds (0, 0, 150, t.h);
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (x, 250);
        // The look is called directly because hover and held down are arguments here; no mouse is
        // needed to bring them about.
        look.drawToggleButton (g, button, t.highlighted, t.down);
        // The origin is still shifted to the button, so -16 means y = 234 on the sheet.
        sheet.caption (t.what, 0, -16);
        x += 160;
    }

    // The mode selector with each choice lit.
    for (int mode = 0; mode < 3; ++mode)
    {
        setParameter (processor, "mode", (float) mode);
        ui::Segmented selector (*processor.sessionState().parameterTree().getParameter ("mode"),
                                { "TRIODE", "PENTODE", "WILD" }, kAccent);
        selector.setBounds (0, 0, 368, mode == 2 ? 24 : 32);
        // The selectors start at 20, 440 and 860, and the last ends at 1228.
        sheet.place (selector, 20 + mode * 420, 350);
        sheet.caption (mode == 2 ? "WILD, 24 high (smaller captions)" : "selector", 20 + mode * 420, 334);
    }

    // Level meters from silence to full.
    int y = 420;
    for (float level : { -60.0f, -30.0f, -6.0f, -1.0f, 6.0f })
    {
        ui::LevelMeter meter;
        meter.label = "IN";
        meter.show (level);
        meter.setBounds (0, 0, 248, 16);
        sheet.place (meter, 20, y);
        ui::LevelMeter narrow;
        narrow.label = "OUT";
        narrow.show (level);
        narrow.setBounds (0, 0, 80, 16);
        sheet.place (narrow, 290, y);
        sheet.caption (juce::String (level, 0) + " dB", 390, y + 1);
        y += 24;
    }

    // Section frames: wide with its subtitle, narrower (subtitle left out), tight tracking, tiny.
    ui::paintSection (g, { 500, 420, 436, 120 }, "HARMONICS", "what the valve adds", kEven);
    ui::paintSection (g, { 960, 420, 220, 120 }, "HARMONICS", "what the valve adds", kEven);
    ui::paintSection (g, { 500, 560, 150, 80 }, "HARMONICS", {}, kEven);
    ui::paintSection (g, { 670, 560, 46, 80 }, "VALVE", {}, kAccent);

    // The preset bar: no preset, a preset, an edited preset, an index from a foreign session.
    struct BarCase
    {
        const char* what;
        int preset;
        bool edit;
    };
    y = 690;
    for (const auto& b :
         { BarCase { "no preset", -1, false }, BarCase { "preset", 8, false }, BarCase { "edited", 17, true } })
    {
        // A fresh processor for each bar keeps the values set above, and the preset of the bar
        // before, out of this case.
        SatProcessor p;
        if (b.preset >= 0)
            p.sessionState().presetBank().load (b.preset);
        // The edit must follow the load, since it is the departure from the loaded preset that
        // this case shows.
        if (b.edit)
            setParameter (p, "drive", 9.0f);
        presets::PresetBar bar (p.sessionState().presetBank(), kAccent);
        // Polled by hand, as main runs no message loop that could deliver a timer callback.
        bar.poll();
        bar.setBounds (0, 0, 250, 38);
        sheet.place (bar, 20, y);
        sheet.caption (b.what, 290, y + 12);
        y += 60;
    }

    g.setOpacity (1.0f);
    juce::PNGImageFormat png;
    juce::FileOutputStream out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    // The stream opens an existing file at its end, so it is wound back and then cut at that
    // position; otherwise the new image would land behind the old contents. The checks stop at the
    // first failure.
    if (! out.openedOk() || ! (out.setPosition (0) && out.truncate().wasOk() && png.writeImageToStream (image, out)))
    {
        std::fprintf (stderr, "norva-kitsheet: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

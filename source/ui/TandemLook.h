#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{

/** The editor's look-and-feel: rack knobs (dot ring, knurled body, optional cap, pointer),
    lamp-lit push-buttons, 12.5-unit labels and the dark colour scheme of menus and tooltips.
    Two slider properties steer the knob drawing: "bipolar" (the lit arc starts mid-travel)
    and "cap" (a cap colour as 0xAARRGGBB). Must outlive every component that uses it. */
class TandemLook : public juce::LookAndFeel_V4
{
public:
    TandemLook();
    ~TandemLook() override;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float position, float startAngle,
                           float endAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
};

/** Gives a knob's slider a coloured centre cap (drawn from the next paint on). */
void setKnobCap (juce::Slider& slider, juce::Colour colour);

/** Geometry of a push-button's lamp, for a button of the given height. */
struct ToggleLamp
{
    explicit ToggleLamp (float buttonHeight);
    float diameter; // 0.36 of the inner height, kept within 7..11
    juce::Point<float> centre;
    float imageSide; // the lamp images' square; the lens is 0.468 of it
    float captionX;  // the caption starts 4 units right of the lamp
};

/** Number of dots on a knob's ring for the given rotary area. */
int knobDotCount (int width, int height);

/** Whether ring dot t (0..1) is lit at position p, for a unipolar or bipolar knob. */
bool knobDotLit (float t, float position, bool bipolar);

} // namespace ui

/*
 * Builds a rotary slider tied to a plugin parameter, with its caption painted above. FineSlider
 * picks the drag sensitivity before the base class starts the drag, and passes right-clicks to a
 * callback that the Knob constructor fills with its context menu. The menu puts the host's entries
 * before the knob's own and opens asynchronously, so its actions must cope with the knob being
 * gone.
 */
#include "ui/Knob.h"
#include "ui/Lettering.h"

namespace ui
{

void FineSlider::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        if (onPopupMenu)
            onPopupMenu();
        // Skipping the base call keeps a right-click from starting a drag.
        return;
    }
    // Read at the start of each drag: changing it during one would make the knob jump.
    setMouseDragSensitivity (e.mods.isShiftDown() ? fineDragPixels : normalDragPixels);
    juce::Slider::mouseDown (e);
}

Knob::Knob (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, const juce::String& captionText,
            juce::Colour colour, bool bipolar)
    : caption (captionText)
{
    // Null for an unknown ID; link then stays empty and the reset item is disabled.
    parameter = tree.getParameter (parameterId);
    if (parameter != nullptr)
        link = std::make_unique<SliderLink> (*parameter, slider);

    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // Angles run clockwise from twelve o'clock: 225 to 495 degrees, a 270-degree sweep from lower
    // left to lower right. The final true stops a drag at the ends instead of wrapping round.
    slider.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
    slider.setColour (juce::Slider::rotarySliderFillColourId, colour);
    slider.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    slider.setMouseDragSensitivity (FineSlider::normalDragPixels);
    slider.setWantsKeyboardFocus (true); // arrow keys step the focused knob
    slider.onPopupMenu = [this]
    { contextMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&slider).withMousePosition()); };
    slider.getProperties().set ("bipolar", bipolar);

    addAndMakeVisible (slider);
}

juce::PopupMenu Knob::contextMenu()
{
    juce::PopupMenu menu;
    if (parameter != nullptr)
        if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
            if (auto* host = editor->getHostContext())
                if (auto hostMenu = host->getContextMenuForParameter (parameter))
                {
                    menu = hostMenu->getEquivalentPopupMenu();
                    menu.addSeparator();
                }

    // Becomes null when the knob is deleted, which can happen while the menu is still open.
    juce::Component::SafePointer<Knob> self (this);
    menu.addItem ("Type a value",
                  [self]
                  {
                      if (self != nullptr)
                          self->slider.showTextBox();
                  });
    menu.addItem ("Reset to default", parameter != nullptr, false,
                  [self]
                  {
                      if (self != nullptr && self->parameter != nullptr)
                      {
                          auto* p = self->parameter;
                          // The begin and end calls make the reset one complete gesture, the unit
                          // UndoHistory records as a step.
                          p->beginChangeGesture();
                          p->setValueNotifyingHost (p->getDefaultValue());
                          p->endChangeGesture();
                      }
                  });
    return menu;
}

void Knob::resized()
{
    const int w = getWidth(), h = getHeight();
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, w, 18);
    // The top 18 units belong to the caption: at h = 100 the slider gets 82, and at 18 or less it
    // gets no height.
    slider.setBounds (0, std::min (h, 18), w, h - std::min (h, 18));
}

void Knob::paint (juce::Graphics& g)
{
    plateText (g, caption.toUpperCase(), { 0.0f, 0.0f, (float) getWidth(), (float) std::min (getHeight(), 16) },
               juce::Justification::centred, engraved (10.0f, true, 0.2f), plateInk().withAlpha ((juce::uint8) 0xe6));
}

} // namespace ui

/*
 * Covers the parent with a question and keeps the keyboard there while it shows. Buttons and keys
 * both end in confirm() or cancel(); confirm() runs the request's function and closes through
 * cancel() only if that succeeded, so onClose does not tell a confirmed prompt from a cancelled
 * one. The prompt listens to the desktop's focus changes and to its window's keys, and the
 * destructor ends both.
 */
#include "editor/PresetPrompt.h"

#include "ui/Lettering.h"
#include "ui/Palette.h"

namespace presets
{

namespace
{
constexpr int boxWidth = 380, boxHeight = 168;

void styleButton (juce::TextButton& b, bool primary)
{
    b.setColour (juce::TextButton::buttonColourId, primary ? juce::Colour (0xff5a3a22) : juce::Colour (0xff2a2622));
    b.setColour (juce::TextButton::textColourOffId, ui::colours::text);
    b.setColour (juce::ComboBox::outlineColourId, ui::colours::border);
}
} // namespace

std::unique_ptr<PresetPrompt> PresetPrompt::show (juce::Component& parent, Request request)
{
    std::unique_ptr<PresetPrompt> prompt (new PresetPrompt (std::move (request)));
    parent.addAndMakeVisible (*prompt);
    prompt->setBounds (parent.getLocalBounds());
    // Focus can be taken only once the prompt is visible in its parent, so this follows
    // addAndMakeVisible.
    prompt->takeFocus();
    // Held as a SafePointer, because the window may be deleted before the prompt and the
    // destructor must then skip it.
    prompt->window = parent.getTopLevelComponent();
    if (prompt->window != nullptr)
        prompt->window->addKeyListener (prompt.get());
    return prompt;
}

PresetPrompt::~PresetPrompt()
{
    if (window != nullptr)
        window->removeKeyListener (this);
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

bool PresetPrompt::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    // Keys that began inside the prompt already reach it the normal way; handling them here too
    // would act on them twice.
    if (! isVisible() || origin == this || isParentOf (origin))
        return false;
    takeFocus();
    // Text typed early goes into the name field, while Return and Escape go to the prompt's own
    // handler below.
    return request.asksForName && key != juce::KeyPress::returnKey && key != juce::KeyPress::escapeKey
        ? field.keyPressed (key)
        : keyPressed (key);
}

void PresetPrompt::takeFocus()
{
    if (request.asksForName)
    {
        field.grabKeyboardFocus();
        // Selects the suggested name, so that typing replaces it.
        field.selectAll();
    }
    else
        grabKeyboardFocus();
}

void PresetPrompt::globalFocusChanged (juce::Component* focused)
{
    // Only focus that moved elsewhere in this window: focus that left for another window or
    // application is not pulled back.
    auto* topLevel = getTopLevelComponent();
    // Taking the focus triggers this callback again, but then the focus is in the prompt and the
    // condition ends the cycle.
    if (isVisible() && focused != nullptr && focused != this && ! isParentOf (focused) && topLevel != nullptr
        && topLevel->isParentOf (focused))
        takeFocus();
}

PresetPrompt::PresetPrompt (Request r) : request (std::move (r)), okButton (request.confirmText)
{
    setWantsKeyboardFocus (true);
    setAlwaysOnTop (true);
    juce::Desktop::getInstance().addFocusChangeListener (this);

    if (request.asksForName)
    {
        field.setText (request.initialName, false);
        field.setFont (ui::uiFont (15.0f, false));
        field.setColour (juce::TextEditor::backgroundColourId, ui::colours::well);
        field.setColour (juce::TextEditor::textColourId, ui::colours::text);
        field.setColour (juce::TextEditor::outlineColourId, ui::colours::border);
        field.setColour (juce::TextEditor::focusedOutlineColourId, ui::colours::copper);
        field.setColour (juce::TextEditor::highlightColourId, ui::alpha (ui::colours::copper, 0x66));
        field.setColour (juce::CaretComponent::caretColourId, ui::colours::text);
        field.setIndents (8, 6);
        field.onReturnKey = [this] { confirm(); };
        field.onEscapeKey = [this] { cancel(); };
        field.onTextChange = [this]
        {
            error.clear();
            repaint();
        };
        addAndMakeVisible (field);
    }

    styleButton (okButton, true);
    styleButton (cancelButton, false);
    okButton.onClick = [this] { confirm(); };
    cancelButton.onClick = [this] { cancel(); };
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);
}

juce::Rectangle<int> PresetPrompt::box() const { return getLocalBounds().withSizeKeepingCentre (boxWidth, boxHeight); }

void PresetPrompt::resized()
{
    // The box of 380 by 168 leaves 344 by 140 inside its margins. paint() repeats the margins and
    // the heights of title and field, so they must change together.
    auto b = box().reduced (18, 14);
    b.removeFromTop (26); // the title
    if (request.asksForName)
        field.setBounds (b.removeFromTop (32));
    auto buttons = b.removeFromBottom (30);
    cancelButton.setBounds (buttons.removeFromRight (96));
    buttons.removeFromRight (10);
    okButton.setBounds (buttons.removeFromRight (96));
}

void PresetPrompt::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.55f));

    const auto b = box().toFloat();
    g.setColour (juce::Colour (0xff171512));
    g.fillRoundedRectangle (b, 8.0f);
    g.setColour (ui::colours::border);
    g.drawRoundedRectangle (b.reduced (0.5f), 8.0f, 1.0f);

    auto inner = box().reduced (18, 14);
    g.setColour (ui::colours::text);
    g.setFont (ui::engraved (13.0f, true, 0.06f));
    g.drawFittedText (request.title, inner.removeFromTop (22), juce::Justification::centredLeft, 1, 0.8f);

    if (error.isNotEmpty())
    {
        // The title's 22 plus 4 make the 26 that resized() leaves above the field, and 32 is the
        // field's height, so the error starts just below it. It ends at 92, above the buttons,
        // which start at 110.
        if (request.asksForName)
            inner.removeFromTop (4 + 32);
        g.setColour (ui::colours::coral);
        g.setFont (ui::uiFont (12.5f, false));
        g.drawFittedText (error, inner.removeFromTop (34), juce::Justification::centredLeft, 2, 0.9f);
    }
}

bool PresetPrompt::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey)
        confirm();
    else if (key == juce::KeyPress::escapeKey)
        cancel();
    // Every other key stays here: the panel's shortcuts are not for a prompt.
    return true;
}

// A request without a function counts as successful. A prompt that asks for no name passes an
// empty text, since its field is never filled.
void PresetPrompt::confirm()
{
    const auto result = request.onConfirm ? request.onConfirm (field.getText().trim()) : juce::Result::ok();
    if (! result.wasOk())
    {
        error = result.getErrorMessage();
        repaint();
        return;
    }
    cancel();
}

// Hidden first: the key and focus callbacks test isVisible(), so a closed prompt stays quiet until
// its owner deletes it. Nothing here uses the prompt after onClose.
void PresetPrompt::cancel()
{
    setVisible (false);
    if (onClose)
        onClose();
}

} // namespace presets

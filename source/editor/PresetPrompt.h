#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace presets
{

/** A small question drawn over the panel, inside the plug-in's own window (hosts handle
    separate dialog windows in different ways): a title, an optional name field, a line for
    what went wrong, and two buttons. Return confirms, Escape cancels.

    onConfirm gets the field's text (trimmed) and answers whether it worked; a failure is
    shown and the prompt stays, a success closes it. Closing hides it and calls onClose; its
    owner deletes it. Message thread only. */
class PresetPrompt final : public juce::Component, private juce::FocusChangeListener, private juce::KeyListener
{
public:
    struct Request
    {
        juce::String title;
        juce::String confirmText;
        bool asksForName = false;
        juce::String initialName;
        std::function<juce::Result (const juce::String&)> onConfirm;
    };

    /** Shows a prompt over `parent` (covering it) and focuses it. */
    static std::unique_ptr<PresetPrompt> show (juce::Component& parent, Request);
    ~PresetPrompt() override;

    std::function<void()> onClose;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void mouseDown (const juce::MouseEvent&) override {} // the panel below takes no clicks

    /** What clicking the confirming button does (public for tests). */
    void confirm();
    void cancel();

    juce::String shownError() const { return error; }
    juce::TextEditor& nameField() noexcept { return field; }

private:
    explicit PresetPrompt (Request);
    juce::Rectangle<int> box() const;

    // The keyboard focus goes to the name field (or the prompt) and stays in the prompt while
    // it shows: when the window gets the system's focus back after a popup menu, the framework
    // hands it to whatever had it before the menu, and the prompt takes it back.
    void takeFocus();
    void globalFocusChanged (juce::Component* focused) override;

    // A key that reaches the window before the focus is back (the focus callback comes later)
    // is passed on to the prompt rather than lost.
    using juce::Component::keyPressed;
    bool keyPressed (const juce::KeyPress&, juce::Component* origin) override;
    juce::Component::SafePointer<juce::Component> window;

    Request request;
    juce::TextEditor field;
    juce::TextButton okButton, cancelButton { "Cancel" };
    juce::String error;
};

} // namespace presets

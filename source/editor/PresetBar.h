#pragma once

#include "presets/Presets.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace presets
{

/** The editor's preset strip: the current preset's category and name, arrows that step
    through the list with wrap-around, and a grouped menu of every preset on a click between
    them. Every 166 ms it notices presets loaded elsewhere and whether the settings differ
    from what the last load produced ("  -  EDITED"). Message thread only; the bank must
    outlive the bar. */
class PresetBar : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    PresetBar (Bank& bank, juce::Colour accent);
    ~PresetBar() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** The menu of every preset under its category's header; item ID = index + 1. */
    juce::PopupMenu buildMenu() const;

    /** Whether the parameters differ from what the last load produced. */
    bool isEdited() const;

    bool isMenuOpen() const noexcept { return menuOpen; }
    bool showsEdited() const noexcept { return edited; }

    /** One tick of the bar's timer (public so the editor's snapshot and tests can step it). */
    void poll();

private:
    void timerCallback() override { poll(); }
    void loadAndShow (int index);

    Bank& bank;
    juce::Colour accent;
    bool hover = false;
    bool edited = false;
    bool menuOpen = false;
    int shownIndex = -2; // nothing shown yet: the first tick repaints
};

} // namespace presets

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace standalone
{
/** What a window tells the window manager about the sizes it accepts (X11's WM_NORMAL_HINTS):
    the smallest and largest size, and the aspect of the part that scales (the window less a
    fixed band of baseHeight at the top). Sizes in the window's own units. */
struct SizeHints
{
    juce::Rectangle<int> bounds; // where the window is now
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    int baseHeight = 0;
    int aspectWidth = 0, aspectHeight = 0; // 0: any aspect
};

/** Publishes the hints for a top-level window on the desktop. The framework sets only a
    position and size (and rewrites the property whenever it moves the window), so this is
    called again after every move or resize. Does nothing where the platform has no such
    hints or the window is not on the desktop. */
void publishSizeHints (juce::Component& window, const SizeHints& hints);
} // namespace standalone

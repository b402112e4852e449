#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce::detail
{
// The framework's own one-message step (its modal loops are compiled out of the product).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

/** Helpers for drawing components offscreen and clicking them without a real pointer. */
namespace gui
{

inline juce::MouseEvent mouseAt (juce::Component& c, int x, int y)
{
    const juce::Point<float> at ((float) x, (float) y);
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, at, now, 1, false);
}

/** Paints a component (and its children) into an image of its size. */
inline juce::Image snapshot (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f); }

/** Runs the message loop for a while, so asynchronous work (menus, repaints) happens. */
inline void pump (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

} // namespace gui

#include "standalone/WindowHints.h"

#if JUCE_LINUX || JUCE_BSD
 #include <X11/Xlib.h>
 #include <X11/Xutil.h>
#endif

namespace standalone
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
// A connection of our own: the hints are a property of the window on the server, which any
// client may set, and the framework's connection is not ours to use.
Display* connection()
{
    static Display* const display = XOpenDisplay (nullptr);
    return display;
}
} // namespace

void publishSizeHints (juce::Component& window, const SizeHints& wanted)
{
    auto* peer = window.getPeer();
    auto* display = connection();
    if (peer == nullptr || display == nullptr)
        return;

    const double scale = peer->getPlatformScaleFactor();
    const auto physical = [scale] (int units) { return std::max (1, (int) std::lround (units * scale)); };

    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr)
        return;
    hints->flags = USPosition | USSize | PMinSize | PMaxSize | PBaseSize;
    hints->x = physical (wanted.bounds.getX());
    hints->y = physical (wanted.bounds.getY());
    hints->width = physical (wanted.bounds.getWidth());
    hints->height = physical (wanted.bounds.getHeight());
    hints->min_width = physical (wanted.minWidth);
    hints->min_height = physical (wanted.minHeight);
    hints->max_width = physical (wanted.maxWidth);
    hints->max_height = physical (wanted.maxHeight);
    hints->base_width = 0;
    hints->base_height = wanted.baseHeight > 0 ? physical (wanted.baseHeight) : 0;
    if (wanted.aspectWidth > 0 && wanted.aspectHeight > 0)
    {
        // With a base size, window managers take it off before checking the aspect (ICCCM
        // 4.1.2.3), so the aspect is the panel's, below the band.
        hints->flags |= PAspect;
        hints->min_aspect.x = hints->max_aspect.x = wanted.aspectWidth;
        hints->min_aspect.y = hints->max_aspect.y = wanted.aspectHeight;
    }
    XSetWMNormalHints (display, (Window) (juce::pointer_sized_uint) peer->getNativeHandle(), hints);
    XFree (hints);
    XFlush (display);
}
#else
void publishSizeHints (juce::Component&, const SizeHints&) {}
#endif
} // namespace standalone

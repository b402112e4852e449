// The framework's Linux message loop, as its own LV2 and VST3 clients drive it: these two make
// its X11 declarations visible here.
#define JUCE_CORE_INCLUDE_NATIVE_HEADERS 1
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "clap/ClapEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>

#include <cstring>

namespace clap_shell
{

namespace
{
// Also the longest wait between two dispatches in EditorHost::timer, if the host's timer keeps
// time: clicks, repaints and posted messages are handled on these ticks while an editor exists.
constexpr uint32_t eventPeriodMs = 15; // about a display frame: meters and knobs move smoothly
// 16384 pixels. A host's unsigned size is cut to this before it becomes an int, so that 4000000000
// turns into 16384 and not into a negative number.
constexpr int largestSide = 1 << 14;
} // namespace

/** While an editor exists the host's main thread is the message thread: made before the editor
    and gone after it. */
struct HostDrivenMessages
{
    // One loop shared by the open editors of all instances: the first makes it, the last to close
    // takes it away. Held in a base class listed before juce::Component, it is constructed before
    // the component and destroyed after it.
    juce::SharedResourcePointer<juce::detail::HostDrivenEventLoop> eventLoop;
};

/** The window handed to the host: the editor inside a component on the host's window. */
class EditorHost::Window final : private HostDrivenMessages, public juce::Component, private juce::ComponentListener
{
public:
    // The window owns the editor that the processor makes. With no editor it stays an empty shell,
    // which create() recognises by a null content() and throws away.
    Window (juce::AudioProcessor& p, const clap_host_t& h, const clap_host_gui_t* g)
        : processor (p), host (h), hostGui (g), editor (p.createEditorIfNeeded())
    {
        setOpaque (true);
        if (editor == nullptr)
            return;
        addAndMakeVisible (*editor);
        setSize (editor->getWidth(), editor->getHeight());
        // Joined after the first sizing, so that taking the editor's initial size sends no
        // request_resize to the host.
        editor->addComponentListener (this);
    }

    ~Window() override
    {
        if (editor == nullptr)
            return;
        // The listener leaves first, then the processor forgets its active editor. Both must come
        // before the unique_ptr deletes the editor, which happens after this body ends.
        editor->removeComponentListener (this);
        processor.editorBeingDeleted (editor.get());
    }

    juce::AudioProcessorEditor* content() const noexcept { return editor.get(); }

    void dispatchMessages() { eventLoop->processPendingEvents(); }

    void attachTo (void* parent)
    {
        // Leaving the desktop drops the native window, so a second set_parent builds a fresh one
        // on the new parent instead of keeping the old.
        setVisible (false);
        removeFromDesktop();
        addToDesktop (0, parent); // a plain child window: X11 has no layer-backed views
        setVisible (true);
    }

    void sizeTo (int width, int height)
    {
        if (editor == nullptr)
            return;
        // Set for this scope only. The editor's setSize calls componentMovedOrResized before it
        // returns, and without the flag that would send the host's own size back to it as a new
        // request.
        const juce::ScopedValueSetter<bool> fromHost (hostSizing, true);
        editor->setSize (width, height);
        // The window takes the size the editor ended with, which is what EditorHost::setSize then
        // compares with the host's wish.
        setSize (editor->getWidth(), editor->getHeight());
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

private:
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        // Moves are ignored; only a change of size concerns the window and the host.
        if (! wasResized || editor == nullptr)
            return;
        setSize (editor->getWidth(), editor->getHeight());
        // The editor's own resizing (its corner, the scale buttons) is the host's to apply.
        if (! hostSizing && hostGui != nullptr)
            hostGui->request_resize (&host, (uint32_t) editor->getWidth(), (uint32_t) editor->getHeight());
    }

    juce::AudioProcessor& processor;
    const clap_host_t& host;
    const clap_host_gui_t* hostGui;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    // True while sizeTo runs: tells the host's resizing from the editor's own.
    bool hostSizing = false;
};

EditorHost::EditorHost (juce::AudioProcessor& p, const clap_host_t& h) : processor (p), host (h)
{
    hostGui = static_cast<const clap_host_gui_t*> (host.get_extension (&host, CLAP_EXT_GUI));
    hostTimers = static_cast<const clap_host_timer_support_t*> (host.get_extension (&host, CLAP_EXT_TIMER_SUPPORT));
    // A table lacking either function counts as no timer support. The later code relies on this
    // and calls both without testing them.
    if (hostTimers != nullptr && (hostTimers->register_timer == nullptr || hostTimers->unregister_timer == nullptr))
        hostTimers = nullptr;
}

EditorHost::~EditorHost() { destroy(); }

bool EditorHost::supports (const char* api, bool floating) noexcept
{
    return api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && ! floating;
}

bool EditorHost::create()
{
    // A second create without a destroy between is refused, and the open editor stays as it is.
    if (window != nullptr || hostTimers == nullptr)
        return false;
    // The timer comes before the window: if the host refuses it, there is nothing to undo.
    if (! hostTimers->register_timer (&host, eventPeriodMs, &eventTimer))
        return false;
    window = std::make_unique<Window> (processor, host, hostGui);
    if (window->content() == nullptr)
    {
        // Takes back the timer as well as the empty window, so that a later create starts from
        // nothing.
        destroy();
        return false;
    }
    return true;
}

void EditorHost::destroy()
{
    // The window goes while the timer is still registered. A second call finds no window and an
    // invalid id and does nothing, so the destructor can call this whether or not the host did.
    window.reset();
    if (eventTimer != CLAP_INVALID_ID)
    {
        hostTimers->unregister_timer (&host, eventTimer);
        eventTimer = CLAP_INVALID_ID;
    }
}

bool EditorHost::size (uint32_t& width, uint32_t& height) const
{
    if (window == nullptr)
        return false;
    width = (uint32_t) window->getWidth();
    height = (uint32_t) window->getHeight();
    return true;
}

bool EditorHost::resizeHints (clap_gui_resize_hints_t& hints) const
{
    auto* editor = window != nullptr ? window->content() : nullptr;
    if (editor == nullptr)
        return false;
    hints.can_resize_horizontally = editor->isResizable();
    hints.can_resize_vertically = editor->isResizable();
    // Width divided by height; 0 means that the editor has no fixed shape, as does the lack of a
    // constrainer.
    const double aspect = editor->getConstrainer() != nullptr ? editor->getConstrainer()->getFixedAspectRatio() : 0.0;
    hints.preserve_aspect_ratio = aspect > 0.0;
    // The ratio becomes whole numbers over 10000: an aspect of 1.5 is given as 15000 to 10000.
    hints.aspect_ratio_width = hints.preserve_aspect_ratio ? (uint32_t) std::lround (aspect * 10000.0) : 0;
    hints.aspect_ratio_height = hints.preserve_aspect_ratio ? 10000u : 0;
    return true;
}

bool EditorHost::adjust (uint32_t& width, uint32_t& height) const
{
    auto* editor = window != nullptr ? window->content() : nullptr;
    if (editor == nullptr || ! editor->isResizable())
        return false;
    auto* rule = editor->getConstrainer();
    if (rule == nullptr)
        return false;
    juce::Rectangle<int> wanted (0, 0, (int) std::min<uint32_t> (width, largestSide),
                                 (int) std::min<uint32_t> (height, largestSide));
    // The last four flags say which edges move (top, left, bottom, right): the top left corner
    // stays and the size grows or shrinks to the right and down. The editor's present bounds help
    // decide which side gives way to a fixed aspect.
    rule->checkBounds (wanted, editor->getBounds(), { 0, 0, largestSide, largestSide }, false, false, true, true);
    width = (uint32_t) wanted.getWidth();
    height = (uint32_t) wanted.getHeight();
    return true;
}

bool EditorHost::setSize (uint32_t width, uint32_t height)
{
    if (window == nullptr)
        return false;
    // Copies, since the answer below compares the result with what the host asked for. When adjust
    // refuses, they keep the host's numbers.
    uint32_t w = width, h = height;
    adjust (w, h);
    window->sizeTo ((int) w, (int) h);
    // False tells the host that its size was not taken exactly. With a fixed aspect of 1.5, a
    // request of 900 by 500 can end as 900 by 600, and the host can then read the real size from
    // size().
    return (uint32_t) window->getWidth() == width && (uint32_t) window->getHeight() == height;
}

bool EditorHost::setParent (const clap_window_t& parent)
{
    if (window == nullptr || parent.api == nullptr || std::strcmp (parent.api, CLAP_WINDOW_API_X11) != 0
        || parent.x11 == 0)
        return false;
    // An X11 window is a number, not an address; addToDesktop takes native handles as void*, so
    // the number travels in the pointer.
    window->attachTo (reinterpret_cast<void*> (parent.x11));
    return true;
}

bool EditorHost::show()
{
    if (window == nullptr)
        return false;
    window->setVisible (true);
    return true;
}

bool EditorHost::hide()
{
    if (window == nullptr)
        return false;
    // Only the visibility changes: editor and timer stay, and events go on being dispatched until
    // destroy().
    window->setVisible (false);
    return true;
}

void EditorHost::timer (clap_id id)
{
    // The host passes the id of the timer that fired. Anything but ours is ignored, as is a tick
    // with no window.
    if (id != eventTimer || window == nullptr)
        return;
    window->dispatchMessages();
}

} // namespace clap_shell

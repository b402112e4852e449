#pragma once

#include <clap/ext/gui.h>
#include <clap/ext/timer-support.h>
#include <clap/host.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace clap_shell
{

/** The editor embedded in a CLAP host's X11 window (the gui extension).

    Threads: every call comes on the host's main thread. While an editor exists that thread is
    the framework's message thread, its events dispatched from a host timer (timer-support):
    a host without timers gets no editor. Sizes are in the window's pixels; the editor keeps
    its own aspect and limits (75 % to 200 % of the panel), and its own resizing (the corner,
    the scale buttons) is asked of the host through request_resize. */
class EditorHost
{
public:
    EditorHost (juce::AudioProcessor&, const clap_host_t&);
    ~EditorHost();

    static bool supports (const char* api, bool floating) noexcept;

    bool create();
    void destroy();
    bool exists() const noexcept { return window != nullptr; }

    bool size (uint32_t& width, uint32_t& height) const;
    bool resizeHints (clap_gui_resize_hints_t&) const;
    bool adjust (uint32_t& width, uint32_t& height) const;
    bool setSize (uint32_t width, uint32_t height);
    bool setParent (const clap_window_t&);
    bool show();
    bool hide();

    void timer (clap_id);

private:
    class Window;

    juce::AudioProcessor& processor;
    const clap_host_t& host;
    const clap_host_gui_t* hostGui = nullptr;
    const clap_host_timer_support_t* hostTimers = nullptr;
    clap_id eventTimer = CLAP_INVALID_ID;
    std::unique_ptr<Window> window;
};

} // namespace clap_shell

#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

/** The standalone app's window: the plug-in's editor under a slim strip that holds the
    Options menu (audio settings, saving and loading the state, a reset) and says what the
    audio is doing: which device plays, that the input is muted, or that no device is open and
    the app is silent.

    The window has the desktop's own title bar, so the window manager is told its smallest and
    largest size. Whatever size the window manager imposes, the whole panel shows, scaled to
    fit and centred (the editor's rule), down to half size; the editor's size menu and corner
    resize the window. */
class StandaloneWindow final : public juce::DocumentWindow, private juce::ChangeListener, private juce::Value::Listener
{
public:
    explicit StandaloneWindow (std::unique_ptr<juce::StandalonePluginHolder>);
    ~StandaloneWindow() override;

    void closeButtonPressed() override;
    juce::StandalonePluginHolder& holder() noexcept { return *pluginHolder; }

    /** What the strip says for this device (none: nullptr) and input muting. */
    static juce::String statusText (juce::AudioIODevice* device, bool inputMuted);

    static constexpr int stripHeight = 30;

    /** Sizes of the window from half the panel to twice it, the panel below the strip keeping
        its aspect (for the window's own resizing border; the window manager is told the same). */
    struct SizeRule final : public juce::ComponentBoundsConstrainer
    {
        SizeRule();
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                          const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                          bool stretchingBottom, bool stretchingRight) override;
    };

    void resized() override;
    void moved() override;

private:
    class Content;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void valueChanged (juce::Value&) override;
    void showOptions();
    void resetToDefaultState();
    void updateStatus();
    void placeOnScreen();
    void tellWindowManager();

    std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;
    SizeRule sizeRule;
    Content* content = nullptr; // owned by the window
    juce::Value inputMuted;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneWindow)
};

// The standalone app: the plug-in in a window of its own, playing through ALSA or JACK.
// Its audio settings and state live beside the presets, in the user's configuration folder.

#include <juce_audio_plugin_client/detail/juce_CheckSettingMacros.h>
#include <juce_audio_plugin_client/detail/juce_IncludeModuleHeaders.h>

#include "standalone/StandaloneWindow.h"
#include "common/ConfigFolder.h"

namespace
{
/** The app's own settings (audio device, window position, the plug-in's state):
    $XDG_CONFIG_HOME (or ~/.config)/NORVA Saturator/standalone.settings on Linux. Earlier
    versions kept them in ~/.config/NORVA Saturator.settings: read once from there, so an
    update keeps the user's device. */
std::unique_ptr<juce::PropertiesFile> openSettings()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "NORVA Saturator";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
    const auto file = common::xdgConfigFolder().getChildFile ("standalone.settings");
    const auto earlier = juce::File ("~/.config/NORVA Saturator.settings");
    if (! file.existsAsFile() && earlier.existsAsFile() && file.getParentDirectory().createDirectory().wasOk())
        earlier.copyFileTo (file);
    return std::make_unique<juce::PropertiesFile> (file, options);
#else
    options.folderName = "NORVA Saturator";
    return std::make_unique<juce::PropertiesFile> (options);
#endif
}

class StandaloneApp final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "NORVA Saturator"; }
    const juce::String getApplicationVersion() override { return NORVA_VERSION_STRING; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        settings = openSettings();
        auto holder = std::make_unique<juce::StandalonePluginHolder> (settings.get(), false);
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            windowless = std::move (holder); // plays, with nowhere to show a window
            return;
        }
        window = std::make_unique<StandaloneWindow> (std::move (holder));
        window->setVisible (true);
    }

    void shutdown() override
    {
        windowless = nullptr;
        window = nullptr;
        settings->saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (windowless != nullptr)
            windowless->savePluginState();
        if (window != nullptr)
            window->holder().savePluginState();

        // An open dialog closes first; then ask again.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100,
                                         []
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit();
                                         });
        else
            quit();
    }

private:
    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<juce::StandalonePluginHolder> windowless;
    std::unique_ptr<StandaloneWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new StandaloneApp(); }

/*
 * Puts the plug-in's editor and a status strip in a desktop window and ties both to the holder
 * that owns the processor and the audio device. Content owns the editor and passes size both ways:
 * the window's size is laid out downwards, and a resize the editor makes itself travels up to the
 * window. Device changes and the mute value both end in updateStatus, which rewrites the strip.
 * The editor must be gone before its processor is, so the destructor and resetToDefaultState
 * follow a fixed order.
 */
#include "standalone/StandaloneWindow.h"
#include "standalone/WindowHints.h"
#include "PluginEditor.h"
#include "ui/Palette.h"

namespace
{
const juce::Colour stripColour { 0xff161412 };

// Half the panel is the least the window shows; twice it the most.
constexpr float smallestWindowScale = 0.5f;
} // namespace

//==============================================================================
/** The strip over the editor, and the editor. The editor is laid out to fill what the window
    gives it (it scales its panel to fit); when the editor resizes itself (its size menu or
    corner), the window follows. */
class StandaloneWindow::Content final : public juce::Component
{
public:
    explicit Content (StandaloneWindow& w) : owner (w)
    {
        options.setTriggeredOnMouseDown (true);
        options.onClick = [this] { owner.showOptions(); };
        unmute.setTooltip ("Feed the input to the plug-in (use headphones if the input is a microphone)");
        // Writes the holder's own mute value. The window's inputMuted refers to the same value, so
        // the strip is refreshed through valueChanged and needs no call here.
        unmute.onClick = [this] { owner.holder().getMuteInputValue() = false; };
        status.setJustificationType (juce::Justification::centredLeft);
        status.setFont (juce::FontOptions (13.0f));
        for (auto* b : { &options, &unmute })
        {
            b->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2a2622));
            b->setColour (juce::TextButton::textColourOffId, ui::colours::text);
        }
        addAndMakeVisible (options);
        addAndMakeVisible (status);
        // Added hidden; setStatus shows it when there is muting to undo.
        addChildComponent (unmute);
        createEditor();
    }

    ~Content() override { dropEditor(); }

    // Used at construction and again after a reset. Without a processor or an editor it leaves the
    // strip alone in the window, and the other methods accept a null editor.
    void createEditor()
    {
        auto* processor = owner.holder().processor.get();
        if (processor == nullptr || ! processor->hasEditor())
            return;
        editor.reset (processor->createEditorIfNeeded());
        if (editor == nullptr)
            return;
        addAndMakeVisible (*editor);
        setSize (editor->getWidth(), editor->getHeight() + stripHeight);
        // setSize lays out only when the size changes. After a reset the new editor can have the
        // old one's size, and would otherwise not be placed below the strip.
        resized();
    }

    void dropEditor()
    {
        if (editor == nullptr)
            return;
        // The processor keeps a pointer to its active editor and must be told before the editor is
        // deleted, so it has to be alive here.
        owner.holder().processor->editorBeingDeleted (editor.get());
        editor = nullptr;
    }

    void setStatus (const juce::String& text, bool warning, bool muted)
    {
        status.setText (text, juce::dontSendNotification);
        status.setColour (juce::Label::textColourId, warning ? ui::colours::lamp : ui::colours::dim);
        if (unmute.isVisible() != muted)
        {
            unmute.setVisible (muted);
            resized();
        }
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff0a0a0a));
        g.setColour (stripColour);
        g.fillRect (getLocalBounds().removeFromTop (stripHeight));
    }

    void resized() override
    {
        auto area = getLocalBounds();
        // removeFromTop also cuts the strip off area, so what remains is the editor's. With a 30
        // unit strip, the controls get 24 units of height.
        auto strip = area.removeFromTop (stripHeight).reduced (4, 3);
        options.setBounds (strip.removeFromLeft (80));
        if (unmute.isVisible())
            unmute.setBounds (strip.removeFromRight (90));
        status.setBounds (strip.reduced (8, 0));
        if (editor != nullptr)
        {
            // setBounds calls childBoundsChanged before it returns. The flag keeps that call from
            // taking this layout for a resize by the editor, which would send the size back up to
            // the window.
            const juce::ScopedValueSetter<bool> placing (placingEditor, true);
            editor->setBounds (area);
        }
    }

    // An editor that makes itself 900 by 400 gives a content of 900 by 430, strip included.
    void childBoundsChanged (juce::Component* child) override
    {
        // The editor resized itself: the window follows.
        if (child == editor.get() && ! placingEditor)
            setSize (editor->getWidth(), editor->getHeight() + stripHeight);
    }

private:
    StandaloneWindow& owner;
    juce::TextButton options { "Options" }, unmute { "Unmute" };
    juce::Label status;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool placingEditor = false;
};

//==============================================================================
StandaloneWindow::StandaloneWindow (std::unique_ptr<juce::StandalonePluginHolder> holderIn)
    : juce::DocumentWindow ("NORVA Saturator", juce::Colour (0xff0a0a0a),
                            juce::DocumentWindow::allButtons & ~juce::DocumentWindow::maximiseButton),
      pluginHolder (std::move (holderIn))
{
    // The desktop's title bar, with the limits and aspect told by tellWindowManager (the
    // framework tells a window manager none of them on Linux).
    setUsingNativeTitleBar (true);
    setConstrainer (&sizeRule);
    setResizable (true, false);

    // Content's constructor calls holder(), so pluginHolder must be set already. The true below
    // makes the window take the content's size, now and whenever the content resizes itself.
    content = new Content (*this);
    setContentOwned (content, true);

    inputMuted.referTo (pluginHolder->getMuteInputValue());
    inputMuted.addListener (this);
    pluginHolder->deviceManager.addChangeListener (this);
    // The listeners report only later changes, so the first text is set by hand.
    updateStatus();
    placeOnScreen();
}

StandaloneWindow::~StandaloneWindow()
{
    // Listening stops first, so no device change arrives during teardown. Playback stops next,
    // then the content goes, whose destructor still reaches the processor through holder(), and
    // the holder goes last.
    pluginHolder->deviceManager.removeChangeListener (this);
    if (auto* settings = pluginHolder->settings.get())
    {
        settings->setValue ("windowX", getX());
        settings->setValue ("windowY", getY());
    }
    pluginHolder->stopPlaying();
    clearContentComponent();
    pluginHolder = nullptr;
}

StandaloneWindow::SizeRule::SizeRule()
{
    // Only the panel scales; the strip's height is added whole. A panel 400 high would give a
    // least height of 200 + 30 = 230.
    setSizeLimits (juce::roundToInt (SatEditor::panelWidth * smallestWindowScale),
                   juce::roundToInt (SatEditor::panelHeight * smallestWindowScale) + stripHeight,
                   juce::roundToInt (SatEditor::panelWidth * SatEditor::largestScale),
                   juce::roundToInt (SatEditor::panelHeight * SatEditor::largestScale) + stripHeight);
}

// Reduces the requested box to one scale, then rebuilds width and height from it, so the panel's
// aspect holds to within rounding. For a panel of 1000 by 500, dragging the right edge to a width
// of 1200 gives scale 1.2 and a height of 600 + 30 = 630.
void StandaloneWindow::SizeRule::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                              const juce::Rectangle<int>&, bool top, bool left, bool bottom, bool right)
{
    if (bounds.isEmpty())
    {
        bounds = previous;
        return;
    }
    // One edge dragged: the other side follows. A corner or a whole box: the largest panel inside.
    float scale = SatEditor::scaleThatFits (bounds, { stripHeight, 0, 0, 0 });
    if ((top || bottom) && ! (left || right))
        scale = (float) (bounds.getHeight() - stripHeight) / (float) SatEditor::panelHeight;
    else if ((left || right) && ! (top || bottom))
        scale = (float) bounds.getWidth() / (float) SatEditor::panelWidth;
    scale = juce::jlimit (smallestWindowScale, SatEditor::largestScale, scale);

    const int width = (int) std::lround (SatEditor::panelWidth * scale);
    const int height = (int) std::lround (SatEditor::panelHeight * scale) + stripHeight;
    // The edge opposite the dragged one stays put. With the right edge at 900 and a new width of
    // 600, a drag on the left puts x at 300.
    bounds = juce::Rectangle<int> (left ? bounds.getRight() - width : bounds.getX(),
                                   top ? bounds.getBottom() - height : bounds.getY(), width, height);
}

void StandaloneWindow::resized()
{
    juce::DocumentWindow::resized();
    tellWindowManager();
}

void StandaloneWindow::moved()
{
    juce::DocumentWindow::moved();
    tellWindowManager();
}

void StandaloneWindow::tellWindowManager()
{
    // Off the desktop there is no native window to carry the hints.
    if (! isOnDesktop())
        return;
    standalone::SizeHints hints;
    hints.bounds = getBounds();
    hints.minWidth = sizeRule.getMinimumWidth();
    hints.minHeight = sizeRule.getMinimumHeight();
    hints.maxWidth = sizeRule.getMaximumWidth();
    hints.maxHeight = sizeRule.getMaximumHeight();
    hints.baseHeight = stripHeight;
    hints.aspectWidth = SatEditor::panelWidth;
    hints.aspectHeight = SatEditor::panelHeight;
    standalone::publishSizeHints (*this, hints);
}

void StandaloneWindow::placeOnScreen()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = displays.getPrimaryDisplay();
    if (display == nullptr)
        return;

    auto bounds = getBounds();
    // The destructor writes windowX and windowY together, so finding the first stands for both.
    if (auto* settings = pluginHolder->settings.get(); settings != nullptr && settings->containsKey ("windowX"))
    {
        bounds.setPosition (settings->getIntValue ("windowX"), settings->getIntValue ("windowY"));
        // The saved position may be on another display, whose usable area then sets the limits. If
        // that display is gone, the nearest one is taken.
        display = displays.getDisplayForRect (bounds);
    }
    else
    {
        bounds = bounds.withCentre (display->userArea.getCentre());
    }

    // Never larger than the screen's usable area, never off it: the content scales to fit.
    const auto area = display->userArea;
    // A window of 1200 by 900 on a usable area of 1366 by 728 becomes 1200 by 728.
    bounds.setSize (std::min (bounds.getWidth(), area.getWidth()), std::min (bounds.getHeight(), area.getHeight()));
    setBounds (bounds.constrainedWithin (area));
}

void StandaloneWindow::closeButtonPressed()
{
    // The destructor stores only the position, so the plug-in's state is saved here, while the
    // processor still exists.
    pluginHolder->savePluginState();
    juce::JUCEApplicationBase::quit();
}

// Depends on its arguments alone. A device at 44100 Hz with 512 samples ends in "44.1 kHz, 512
// samples"; with no device, muting is not mentioned.
juce::String StandaloneWindow::statusText (juce::AudioIODevice* device, bool muted)
{
    if (device == nullptr)
        return "No audio device is open: nothing plays. Choose one in Options > Audio/MIDI Settings.";
    auto text = device->getTypeName() + " | " + device->getName() + " | "
        + juce::String (device->getCurrentSampleRate() / 1000.0, 1) + " kHz, "
        + juce::String (device->getCurrentBufferSizeSamples()) + " samples";
    if (muted)
        text = "Input muted to avoid a feedback loop | " + text;
    return text;
}

void StandaloneWindow::updateStatus()
{
    auto* device = pluginHolder->deviceManager.getCurrentAudioDevice();
    const bool muted = (bool) inputMuted.getValue();
    // Either condition gives the warning colour, but Unmute is offered only with a device open,
    // since without one it would change nothing audible.
    content->setStatus (statusText (device, muted), device == nullptr || muted, muted && device != nullptr);
}

void StandaloneWindow::changeListenerCallback (juce::ChangeBroadcaster*) { updateStatus(); }
void StandaloneWindow::valueChanged (juce::Value&) { updateStatus(); }

void StandaloneWindow::showOptions()
{
    juce::PopupMenu menu;
    menu.addItem ("Audio/MIDI Settings...", [this] { pluginHolder->showAudioSettingsDialog(); });
    menu.addSeparator();
    menu.addItem ("Save current state...", [this] { pluginHolder->askUserToSaveState(); });
    menu.addItem ("Load a saved state...", [this] { pluginHolder->askUserToLoadState(); });
    menu.addSeparator();
    menu.addItem ("Reset to default state", [this] { resetToDefaultState(); });
    // Returns at once; the chosen item's callback runs later, from the message loop.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition());
}

// The editor is dropped before the processor it belongs to is deleted, and made again only once
// createPlugin has supplied a new one. Audio is stopped throughout.
void StandaloneWindow::resetToDefaultState()
{
    pluginHolder->stopPlaying();
    content->dropEditor();
    pluginHolder->deletePlugin();
    // The holder reads this key at start-up; left in place, it could bring the old settings back
    // at the next launch.
    if (auto* settings = pluginHolder->settings.get())
        settings->removeValue ("filterState");
    pluginHolder->createPlugin();
    content->createEditor();
    pluginHolder->startPlaying();
}

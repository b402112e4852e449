#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "common/AtomicFile.h"
#include "common/ConfigFolder.h"
#include "common/Numbers.h"
#include "state/UndoHistory.h"

namespace
{

juce::Colour black (int alphaByte) { return ui::alpha (juce::Colours::black, alphaByte); }
juce::Colour white (int alphaByte) { return ui::alpha (juce::Colours::white, alphaByte); }

/** A rack ear's mounting slot with its screw, centred on (px, py). */
void rackSlot (juce::Graphics& g, juce::Point<float> centre)
{
    const juce::Point<float> corner (centre.x - 7.5f, centre.y - 12.0f);
    g.setColour (black (0x59));
    g.fillRoundedRectangle (corner.x, corner.y - 1.0f, 15.0f, 24.0f, 7.5f);
    g.setColour (juce::Colour (0xff060607));
    g.fillRoundedRectangle (corner.x, corner.y, 15.0f, 24.0f, 7.5f);
    g.setColour (white (0x8c));
    g.drawLine (centre.x - 4.5f, centre.y + 12.5f, centre.x + 4.5f, centre.y + 12.5f, 1.0f);

    const auto screw = art::image ("screw_png");
    if (! screw.isValid())
        return;
    const float scale = 6.0f / (0.33f * (float) screw.getWidth());
    const float side = (float) screw.getWidth() * scale;
    g.drawImageTransformed (
        screw, juce::AffineTransform::scale (scale).translated (centre.x - side / 2.0f, centre.y + 2.0f - side / 2.0f));
}

void paintRackColumn (juce::Graphics& g, float x, float H)
{
    rackSlot (g, { x, 30.0f });
    rackSlot (g, { x, H - 30.0f });

    g.setColour (black (0x73));
    g.fillRoundedRectangle (x - 4.5f, 71.0f, 15.0f, std::max (H - 132.0f, 0.0f), 6.0f);
    g.setColour (black (0x33));
    g.fillRoundedRectangle (x - 4.0f, 73.0f, 18.0f, std::max (H - 128.0f, 0.0f), 8.0f);

    for (float y0 : { 62.0f, H - 78.0f })
    {
        g.setColour (black (0x80));
        g.fillRoundedRectangle (x - 8.5f, y0 + 2.5f, 20.0f, 16.0f, 4.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd9dce0), x - 10.0f, y0, juce::Colour (0xff6d7177),
                                                 x + 10.0f, y0 + 16.0f, false));
        g.fillRoundedRectangle (x - 10.0f, y0, 20.0f, 16.0f, 4.0f);
        g.setColour (white (0x80));
        g.drawRoundedRectangle (x - 9.5f, y0 + 0.5f, 19.0f, 15.0f, 4.0f, 0.8f);
    }

    juce::ColourGradient bar (juce::Colour (0xff5d6168), x - 6.0f, 0.0f, juce::Colour (0xff2c2f33), x + 6.0f, 0.0f,
                              false);
    for (auto [position, colour] : { std::pair { 0.18, 0xffe9ecefu },
                                     { 0.32, 0xffffffffu },
                                     { 0.5, 0xff9aa0a7u },
                                     { 0.72, 0xffd2d6dbu },
                                     { 0.88, 0xff6c7178u } })
        bar.addColour (position, juce::Colour (colour));
    const juce::Rectangle<float> handle (x - 6.0f, 66.0f, 12.0f, H - 132.0f);
    g.setGradientFill (bar);
    g.fillRoundedRectangle (handle, 6.0f);
    g.setGradientFill (juce::ColourGradient (white (0x40), 0.0f, 66.0f, black (0x2e), 0.0f, H - 66.0f, false));
    g.fillRoundedRectangle (handle, 6.0f);
}

juce::StringArray captionsOf (sat::ChoiceList choices)
{
    juce::StringArray captions;
    for (const auto& c : choices)
        captions.add (c.caption);
    return captions;
}

juce::RangedAudioParameter& parameter (state::Session& session, params::Index index)
{
    auto* found = session.parameterTree().getParameter (params::idOf (index));
    jassert (found != nullptr);
    return *found;
}
} // namespace

SatEditor::SatEditor (SatProcessor& p) : SatEditor (p, p.sessionState(), p.meters()) {}

SatEditor::SatEditor (juce::AudioProcessor& host, state::Session& s, const sat::MeterFeed& feed)
    : juce::AudioProcessorEditor (host), sessionState (s), meterFeed (feed),
      compareLink (parameter (s, params::compare), compareButton),
      matchLink (parameter (s, params::gainMatch), matchButton),
      qualitySelector (parameter (s, params::quality), captionsOf (sat::listOf (sat::qualityNames)),
                       ui::colours::brass),
      abSelector (parameter (s, params::ab), captionsOf (sat::listOf (params::slotNames)), ui::colours::brass),
      copyRow ({ "A>B", "B>A" }, ui::colours::brass), deltaLink (parameter (s, params::delta), deltaButton),
      modeSelector (parameter (s, params::mode), captionsOf (sat::listOf (sat::modeNames)), kAccent),
      driveKnob (s.parameterTree(), params::idOf (params::drive), "Drive", kAccent, false),
      biasKnob (s.parameterTree(), params::idOf (params::bias), "Bias", kEven, false),
      overdriveLink (parameter (s, params::overdrive), overdriveButton),
      filterLink (parameter (s, params::filter), filterButton), biasMeter (feed), toneView (s.parameterReader(), feed),
      outLevelKnob (s.parameterTree(), params::idOf (params::outLevel), "Output Valve", kOut, false),
      mixKnob (s.parameterTree(), params::idOf (params::mix), "Mix", ui::colours::brass, false),
      trimKnob (s.parameterTree(), params::idOf (params::output), "Trim", ui::colours::brass, true)
{
    inMeter.label = "IN";
    outMeter.label = "OUT";

    ui::setKnobCap (driveKnob.slider, juce::Colour (0xffc2501a));
    ui::setKnobCap (outLevelKnob.slider, juce::Colour (0xffc2501a));

    setLookAndFeel (&look);

    presetBar = std::make_unique<presets::PresetBar> (sessionState.presetBank(), kAccent);
    presetBar->pollFromOwner();
    addMouseListener (this, true); // enter and exit of every child, for the tooltips
    panel.addAndMakeVisible (*presetBar);

    compareButton.setColour (juce::ToggleButton::tickColourId, ui::colours::coral);
    matchButton.setColour (juce::ToggleButton::tickColourId, ui::colours::brass);
    overdriveButton.setColour (juce::ToggleButton::tickColourId, ui::colours::signal);
    filterButton.setColour (juce::ToggleButton::tickColourId, kEven);

    qualitySelector.setTooltip (
        "Oversampling quality. LIVE: lowest latency (a few samples) for playing through it. "
        "STD: the classic sound, 4x linear-phase. HIGH: 8x, the least aliasing for mixing and mastering, "
        "at about one and a half times the CPU.");
    abSelector.setTooltip ("Two complete settings to compare: A and B switch between them");
    copyRow.setTooltip ("Copy one slot's settings into the other");
    copyRow.onClick = [this] (int button) { copySlot (button, 1 - button); };
    deltaButton.setColour (juce::ToggleButton::tickColourId, ui::colours::coral);
    deltaButton.setTooltip ("Hear only what the valve adds: the output minus the dry signal");
    compareButton.setTooltip ("Hear the untouched signal");
    matchButton.setTooltip ("Keep the output as loud as the input");
    driveKnob.slider.setTooltip ("How hard the signal hits the valve");
    biasKnob.slider.setTooltip (
        "Valve character. Low = thin, gated, only the peaks get through. Middle = gentle warmth. "
        "High = thick and round with more harmonics.");
    overdriveButton.setTooltip ("+20 dB into the valve for heavy distortion (watch your level)");
    filterButton.setTooltip ("Smooth low-pass after the valve to tame fizz");
    outLevelKnob.slider.setTooltip ("Level into the output valve. 8 is clean and unity; above 8 it adds its own grit.");
    mixKnob.slider.setTooltip ("Blend with the dry signal for parallel saturation");
    trimKnob.slider.setTooltip ("Final level trim");

    for (auto* child : std::initializer_list<juce::Component*> {
             &compareButton, &matchButton, &qualitySelector, &abSelector, &copyRow, &deltaButton, &modeSelector,
             &driveKnob, &biasKnob, &overdriveButton, &filterButton, &biasMeter, &toneView, &outLevelKnob, &mixKnob,
             &trimKnob, &inMeter, &outMeter })
        panel.addAndMakeVisible (child);

    addAndMakeVisible (panel);
    panel.setBounds (0, 0, panelWidth, panelHeight);
    setWantsKeyboardFocus (true); // undo and redo keys
    layoutPanel();

    // Any size from 75 % to 200 % with the panel's aspect; hosts and window managers are told.
    setConstrainer (&sizeRule);
    setResizable (true, true);
    // A window never opens larger than the screen: a session's size that does not fit is
    // shown at the largest that does (the session keeps its own until the window is resized).
    const auto wanted = initialScale (sessionState.editorSettings().scale.load());
    const auto scale = std::max (0.5f, std::min (wanted, largestScaleOnScreen()));
    setSize ((int) std::lround (panelWidth * scale), (int) std::lround (panelHeight * scale));
    openedAtScale = scale;

    // The harmonics view's choice travels with the session, like the size.
    toneView.setFollowsInput (sessionState.editorSettings().harmonicsFollowInput.load());
    toneView.onFollowChange = [this] (bool follow)
    { sessionState.editorSettings().harmonicsFollowInput.store (follow); };
    toneView.setTooltip ("Click to show the harmonics for the input's level instead of a -12 dBFS test tone");
    sessionState.editorSettings().scale.store (wanted);
    toneView.refresh();
    startTimer (movingInterval);
}

SatEditor::~SatEditor()
{
    juce::PopupMenu::dismissAllActiveMenus(); // a preset menu never outlives the editor
    stopTimer();
    tooltips.reset();
    setLookAndFeel (nullptr);
    presetBar.reset();
}

//==============================================================================
void SatEditor::mouseEnter (const juce::MouseEvent&)
{
    if (tooltips == nullptr)
        tooltips = std::make_unique<juce::TooltipWindow> (this, 600);
}

void SatEditor::mouseExit (const juce::MouseEvent&)
{
    // Moving from one control to the next exits one and enters the other; only leaving the
    // window drops the tooltips.
    if (! isMouseOver (true))
        tooltips.reset();
}

bool SatEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto code = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode());
    if (! mods.isCommandDown() || (code != 'Z' && code != 'Y'))
        return false;

    if (code == 'Y' || mods.isShiftDown())
        sessionState.undoHistory().redo();
    else
        sessionState.undoHistory().undo();
    return true;
}

SatEditor::PanelConstrainer::PanelConstrainer()
{
    setSizeLimits ((int) std::lround (panelWidth * smallestScale), (int) std::lround (panelHeight * smallestScale),
                   (int) std::lround (panelWidth * largestScale), (int) std::lround (panelHeight * largestScale));
    setFixedAspectRatio ((double) panelWidth / (double) panelHeight);
}

void SatEditor::PanelConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                               const juce::Rectangle<int>& limits, bool top, bool left, bool bottom,
                                               bool right)
{
    // An empty box is no size anyone wants: the Standalone's window lays its content out at
    // 0 x 0 while it is being mapped, and taken as a request that shrank the panel to 75 %,
    // where it stayed unless the window manager happened to resize the window afterwards.
    if (bounds.isEmpty() && ! previous.isEmpty())
    {
        bounds.setSize (previous.getWidth(), previous.getHeight());
        return;
    }
    // One edge dragged: the other side follows, the framework's way.
    if ((top || bottom) != (left || right))
    {
        juce::ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, top, left, bottom, right);
        return;
    }
    // A corner, or a whole box asked for (a window manager resizing the Standalone's window
    // ends here): the largest panel that fits inside. The framework would derive one side from
    // the other, which overflowed a box of another aspect and left the window cropping it.
    const double fits = std::min ((double) bounds.getWidth() / panelWidth, (double) bounds.getHeight() / panelHeight);
    const double scale = juce::jlimit ((double) smallestScale, (double) largestScale, fits);
    bounds.setSize ((int) std::lround (panelWidth * scale), (int) std::lround (panelHeight * scale));
}

void SatEditor::resized()
{
    // The panel keeps its 1252 × 620 layout and is scaled as a whole, centred should a host
    // or window manager force another aspect.
    const float scale = getPanelScale();
    const float x = 0.5f * ((float) getWidth() - scale * panelWidth),
                y = 0.5f * ((float) getHeight() - scale * panelHeight);
    panel.setTransform (juce::AffineTransform::scale (scale).translated (x, y));

    // Whatever sized the window (the corner, the menu, the host), the session keeps it.
    if (openedAtScale > 0.0f)
        sessionState.editorSettings().scale.store (juce::jlimit (smallestScale, largestScale, scale));
}

float SatEditor::getPanelScale() const noexcept
{
    return std::max (0.01f,
                     std::min ((float) getWidth() / (float) panelWidth, (float) getHeight() / (float) panelHeight));
}

const std::array<float, 5>& SatEditor::menuScales() noexcept
{
    static const std::array<float, 5> scales { 0.75f, 1.0f, 1.25f, 1.5f, 2.0f };
    return scales;
}

namespace
{
/** The user's settings file: $XDG_CONFIG_HOME (or ~/.config)/NORVA Saturator/settings.xml on
    Linux, the usual application-support folder elsewhere. */
std::unique_ptr<juce::PropertiesFile> userSettings()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "NORVA Saturator";
    options.filenameSuffix = ".xml";
    options.osxLibrarySubFolder = "Application Support";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
#if JUCE_LINUX || JUCE_BSD
    return std::make_unique<juce::PropertiesFile> (common::xdgConfigFolder().getChildFile ("settings.xml"), options);
#else
    options.folderName = "NORVA Saturator";
    return std::make_unique<juce::PropertiesFile> (options);
#endif
}

constexpr const char* defaultScaleKey = "editorScale";
} // namespace

float SatEditor::initialScale (float instanceScale)
{
    if (instanceScale >= smallestScale && instanceScale <= largestScale)
        return instanceScale;
    const auto stored = common::parseNumber (userSettings()->getValue (defaultScaleKey));
    if (stored && *stored >= smallestScale && *stored <= largestScale)
        return (float) *stored;
    return 1.0f;
}

float SatEditor::scaleThatFits (juce::Rectangle<int> usableArea, juce::BorderSize<int> around) noexcept
{
    const float byWidth = (float) (usableArea.getWidth() - around.getLeftAndRight()) / (float) panelWidth;
    const float byHeight = (float) (usableArea.getHeight() - around.getTopAndBottom()) / (float) panelHeight;
    return std::min (byWidth, byHeight);
}

float SatEditor::largestScaleOnScreen() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* top = getTopLevelComponent();
    const bool onScreen = top->isOnDesktop();
    const auto* display = onScreen ? displays.getDisplayForRect (top->getScreenBounds())
                                   : displays.getDisplayForPoint (juce::Desktop::getMousePosition());
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    if (display == nullptr)
        return largestScale;

    // Our own window (the Standalone's): its frame and what it holds besides the editor are
    // known. A host's window is not ours to measure: keep the usual room.
    auto around = unknownSurroundings();
    if (onScreen && top != this)
        if (auto* peer = top->getPeer())
            if (const auto frame = peer->getFrameSizeIfPresent())
                around = { frame->getTop() + top->getHeight() - getHeight(),
                           frame->getLeft() + top->getWidth() - getWidth(), frame->getBottom(), frame->getRight() };
    return std::min (largestScale, scaleThatFits (display->userArea, around));
}

void SatEditor::setPanelScale (float scale)
{
    const float fits = largestScaleOnScreen(); // at most largestScale; below smallestScale on a small screen
    scale = juce::jlimit (std::min (smallestScale, fits), fits, scale);
    setSize ((int) std::lround (panelWidth * scale), (int) std::lround (panelHeight * scale));
    rememberAsDefault (scale);
}

void SatEditor::rememberAsDefault (float scale)
{
    auto settings = userSettings();
    settings->setValue (defaultScaleKey, juce::String (scale, 3));
#if JUCE_LINUX || JUCE_BSD
    // Whole or not at all, like every file of the user's; nothing to tell if it fails (the
    // old default stays).
    const auto file = settings->getFile();
    if (auto xml = settings->createXml ("PROPERTIES");
        xml != nullptr && file.getParentDirectory().createDirectory().wasOk())
        common::writeFileAtomically (file, xml->toString());
    settings->setNeedsToBeSaved (false);
#else
    settings->saveIfNeeded();
#endif
}

void SatEditor::showSizeMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("WINDOW SIZE");
    const float now = getPanelScale(), fits = largestScaleOnScreen();
    for (size_t i = 0; i < menuScales().size(); ++i)
    {
        // A size larger than the screen is offered greyed out, saying why.
        const float s = menuScales()[i];
        const auto text = juce::String (juce::roundToInt (s * 100.0f)) + " %";
        const bool fitsOnScreen = s <= fits + 0.001f;
        menu.addItem ((int) i + 1, fitsOnScreen ? text : text + " (larger than the screen)", fitsOnScreen,
                      std::abs (s - now) < 0.005f);
    }
    juce::Component::SafePointer<SatEditor> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&panel).withMousePosition(),
                        [self] (int result)
                        {
                            if (self != nullptr && result > 0)
                                self->setPanelScale (menuScales()[(size_t) result - 1]);
                        });
}

void SatEditor::copySlot (int from, int to) { sessionState.copySlot (from, to); }

void SatEditor::layoutPanel()
{
    auto bounds = panel.getLocalBounds();
    const int W = bounds.getWidth(), H = bounds.getHeight();

    // Header: from the right, GAIN MATCH, COMPARE and the preset bar, centred in a 68-unit band.
    auto header = juce::Rectangle<int> (66, 4, W - 132, 68);
    const auto place = [&header] (juce::Component& c, int width, int height, int gapAfter)
    {
        auto slot = header.removeFromRight (width);
        c.setBounds (slot.getX(), 4 + (68 - height) / 2, width, height);
        header.removeFromRight (gapAfter);
    };
    place (matchButton, 170, 30, 8);
    place (compareButton, 160, 30, 16);
    place (*presetBar, 250, 38, 0);

    // The quality sits between the title and the preset bar, where the header has room.
    qualitySelector.setBounds (presetBar->getX() - 12 - 132, 4 + (68 - 24) / 2, 132, 24);

    // A/B, the copies between the slots and delta: a row under the title.
    abSelector.setBounds (214, 48, 56, 20);
    copyRow.setBounds (276, 48, 84, 20);
    deltaButton.setBounds (366, 48, 70, 20);

    auto body = juce::Rectangle<int> (56, 74, W - 112, H - 18 - 74);
    valveArea = body.removeFromLeft (400);
    body.removeFromLeft (12);
    outputArea = body.removeFromRight (280);
    body.removeFromRight (12);
    currentArea = body.removeFromTop (250);
    body.removeFromTop (12);
    harmonicsArea = body;

    const auto inner = [] (juce::Rectangle<int> section, int titleBand)
    {
        auto r = section.reduced (12);
        r.removeFromTop (titleBand);
        return r;
    };

    auto valve = inner (valveArea, 34);
    modeSelector.setBounds (valve.removeFromTop (32).reduced (4, 0));
    valve.removeFromTop (8);
    auto toggles = valve.removeFromBottom (32);
    auto leftToggle = toggles.removeFromLeft (toggles.getWidth() / 2);
    overdriveButton.setBounds (leftToggle.reduced (6, 0));
    filterButton.setBounds (toggles.reduced (6, 0));
    valve.removeFromBottom (8);
    driveKnob.setBounds (valve.removeFromTop (valve.getHeight() * 56 / 100));
    const int biasWidth = inner (valveArea, 34).getWidth() / 2 + 20;
    biasKnob.setBounds (valve.withSizeKeepingCentre (biasWidth, valve.getHeight()));

    biasMeter.setBounds (inner (currentArea, 34).reduced (30, 0));
    toneView.setBounds (inner (harmonicsArea, 32));

    auto output = inner (outputArea, 34);
    auto meters = output.reduced (4, 0);
    inMeter.setBounds (meters.removeFromTop (16));
    meters.removeFromTop (4);
    outMeter.setBounds (meters.removeFromTop (16));
    output.removeFromTop (16 + 4 + 16 + 10);
    outLevelKnob.setBounds (output.removeFromTop (output.getHeight() / 2));
    mixKnob.setBounds (output.removeFromLeft (output.getWidth() / 2));
    trimKnob.setBounds (output);
}

//==============================================================================
float SatEditor::nextMeterLevel (float shown, float readingDb) noexcept
{
    const float target = readingDb < -60.0f ? -60.0f : std::min (readingDb, 6.0f);
    // A steady signal's reading wobbles from block to block: within half a decibel under what
    // is shown the meter holds, so it settles instead of flickering across a segment's edge.
    // The fall stops at the reading, so a silent meter settles and stops repainting.
    if (shown < target)
        return target;
    return shown - target <= 0.5f ? shown : std::max (target, shown - 1.2f);
}

juce::String SatEditor::matchText (float gainDb)
{
    return "MATCH " + juce::String (gainDb >= 0.0f ? "+" : "") + juce::String (gainDb, 1) + " dB";
}

void SatEditor::timerCallback()
{
    // Hidden or minimised: nothing to draw. Still: look less often, so an open editor with no
    // audio wakes the machine ten times a second instead of thirty.
    int wanted = hiddenInterval;
    if (isShowing())
    {
        stillTicks = tick() ? 0 : stillTicks + 1;
        wanted = stillTicks * movingInterval >= 1000 ? stillInterval : movingInterval;
    }
    else
    {
        presetBar->poll(); // also while hidden: it closes a menu left open
    }
    if (getTimerInterval() != wanted)
        startTimer (wanted);
}

bool SatEditor::tick()
{
    // Only what moved is repainted, so an open editor with no audio costs next to nothing.
    // Values the host set from another thread are shown first, and the preset bar follows
    // (so a snapshot made by stepping the editor shows EDITED as the live editor does).
    bool moved = false;
    presetBar->poll();
    for (auto* link : { &compareLink, &matchLink, &overdriveLink, &filterLink, &deltaLink })
        moved = link->refresh() || moved;
    for (auto* selector : { &qualitySelector, &abSelector, &modeSelector })
        moved = selector->refresh() || moved;
    for (auto* knob : { &driveKnob, &biasKnob, &outLevelKnob, &mixKnob, &trimKnob })
        moved = knob->refresh() || moved;
    moved = biasMeter.advance() || moved;
    moved = toneView.refresh() || moved;
    for (auto [meter, reading] :
         { std::pair { &inMeter, &meterFeed.inputLevelDb }, std::pair { &outMeter, &meterFeed.outputLevelDb } })
        moved = meter->show (nextMeterLevel (meter->level(), reading->load())) || moved;

    const auto setText = [&moved] (juce::Button& b, const juce::String& text)
    {
        if (b.getButtonText() == text)
            return;
        b.setButtonText (text); // repaints
        moved = true;
    };
    setText (compareButton, compareButton.getToggleState() ? "HEARING DRY" : "COMPARE");
    setText (matchButton, matchButton.getToggleState() ? matchText (meterFeed.matchGainDb.load()) : "GAIN MATCH");
    return moved;
}

//==============================================================================
void SatEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0a0a0a)); // only seen round the panel if the aspect is forced
}

void SatEditor::paintPanel (juce::Graphics& g)
{
    const float W = (float) panelWidth, H = (float) panelHeight;

    art::tile (g, art::image ("rack_plate_png"), { 0.0f, 0.0f, W, H }, { -137.0f, -61.0f });
    g.setGradientFill (juce::ColourGradient (white (0x1a), 0.0f, 0.0f, black (0x29), 0.3f * W, H, false));
    g.fillRect (0.0f, 0.0f, W, H);
    g.setColour (white (0xb2));
    g.fillRect (0.0f, 0.0f, W, 1.5f);
    g.setColour (black (0x8c));
    g.fillRect (0.0f, H - 2.0f, W, 2.0f);
    g.setColour (black (0x59));
    g.fillRect (0.0f, 0.0f, 1.0f, H);
    g.fillRect (W - 1.0f, 0.0f, 1.0f, H);

    for (float x : { 18.0f, W - 18.0f })
        paintRackColumn (g, x, H);

    // Header lettering: the brand, the product word 14 units after it, the tag line, the lamp.
    const auto brandFont = ui::engraved (28.0f, true, 0.14f);
    ui::plateText (g, "NORVA", { 66.0f, 10.0f, W - 132.0f, 32.0f }, juce::Justification::bottomLeft, brandFont,
                   ui::plateInk());
    const float brandWidth = std::ceil (ui::textWidth (brandFont, "NORVA"));

    const auto productWord = juce::String ("SATURATOR").toUpperCase();
    const auto productFont = ui::engraved (17.0f, true, 0.42f);
    ui::plateText (g, productWord, { 80.0f + brandWidth, 10.0f, std::max (0.0f, W - 146.0f - brandWidth), 30.0f },
                   juce::Justification::bottomLeft, productFont, ui::skin().accent);

    ui::plateText (g, juce::String ("valve distortion").toUpperCase(), { 66.0f, 46.0f, W - 132.0f, 14.0f },
                   juce::Justification::centredLeft, ui::engraved (9.5f, true, 0.3f), ui::plateInkDim());

    const float productWidth = std::ceil (ui::textWidth (ui::engraved (17.0f, true, 0.42f), productWord));
    const float cx = 66.0f + brandWidth + 14.0f + productWidth + 22.0f;
    const auto led = ui::skin().ledColour;
    g.setGradientFill (juce::ColourGradient (led.withAlpha ((juce::uint8) 0x8c), cx, 33.0f,
                                             led.withAlpha ((juce::uint8) 0), cx + 16.0f, 33.0f, true));
    g.fillEllipse (cx - 16.0f, 17.0f, 32.0f, 32.0f);
    g.setColour (black (0x99));
    g.fillEllipse (cx - 6.0f, 27.3f, 13.0f, 13.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffd9cc), cx - 2.0f, 30.5f,
                                             ui::darkenedTo (led, 0.7692308f), cx + 5.0f, 38.0f, true));
    g.fillEllipse (cx - 5.0f, 28.0f, 10.0f, 10.0f);

    ui::paintSection (g, valveArea, "VALVE", {}, kAccent);
    ui::paintSection (g, currentArea, "CURRENT", {}, kEven);
    ui::paintSection (g, harmonicsArea, "HARMONICS", "what the valve adds", kEven);
    ui::paintSection (g, outputArea, "OUTPUT", {}, kOut);
}

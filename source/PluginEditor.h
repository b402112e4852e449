#pragma once

#include "editor/BiasMeter.h"
#include "editor/EditorColours.h"
#include "editor/PresetBar.h"
#include "editor/ToneView.h"
#include "ui/UiKit.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

class SatProcessor;

namespace state
{
class Session;
}

namespace sat
{
struct MeterFeed;
}

/** The plug-in window: a 1252 × 620 rack panel, shown at 75 % to 200 % of that size with its
    aspect kept (a corner resizer, or the size menu on a right-click on the panel). The size
    is kept with the session; a size chosen from the menu is also the user's default for new
    windows. It works on the session (the parameter tree through ui::ParameterLink, the preset
    bar, the A/B slots, undo, its own settings) and reads the meter feed, which a 33 ms timer
    polls for the meters, the harmonics view and the COMPARE / GAIN MATCH texts; it repaints
    only what moved and nothing while hidden. */
class SatEditor final : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit SatEditor (SatProcessor&);

    /** The editor of a session, for a host-side processor, with the meters it reads. */
    SatEditor (juce::AudioProcessor& host, state::Session&, const sat::MeterFeed&);
    ~SatEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Pointer over the window or any part of it: tooltips are offered only then. */
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    bool offersTooltips() const noexcept { return tooltips != nullptr; }

    /** Ctrl (Cmd) + Z undoes, Ctrl (Cmd) + Shift + Z or Ctrl + Y redoes. */
    bool keyPressed (const juce::KeyPress&) override;

    static constexpr int panelWidth = 1252, panelHeight = 620;
    static constexpr float smallestScale = 0.75f, largestScale = 2.0f;

    /** The panel's scale in the window now (1 = 1252 × 620). */
    float getPanelScale() const noexcept;

    /** Resizes the window to the panel at this scale (clamped to 75 %..200 % and to what
        fits on the screen), as the size menu does: kept for this instance and as the user's
        default. */
    void setPanelScale (float scale);

    /** The largest scale whose window fits the usable area of the screen the editor is on (or
        will open on: the one under the pointer), with room for what a host or the window
        manager puts round it; largestScale where no screen is known. */
    float largestScaleOnScreen() const;

    /** The largest scale that fits a panel plus what surrounds it into an area. */
    static float scaleThatFits (juce::Rectangle<int> usableArea, juce::BorderSize<int> around) noexcept;

    /** Room kept round an editor whose surroundings are not known (a host's window and its
        bar, a window manager's frame). */
    static juce::BorderSize<int> unknownSurroundings() noexcept { return { 56, 8, 8, 8 }; }

    /** The scale a new window opens at: the instance's own, else the user's default, else 1. */
    static float initialScale (float instanceScale);

    /** The sizes the size menu offers. */
    static const std::array<float, 5>& menuScales() noexcept;

    /** One timer tick, shown or not (public so snapshots and tests can step the editor
        without a loop). Answers whether anything was repainted. */
    bool tick();

    /** The timer's period: 33 ms while anything moves, slower after a second of stillness
        and while hidden (the first movement brings the fast rate back). */
    static constexpr int movingInterval = 33, stillInterval = 100, hiddenInterval = 250;

    /** The shown level after one tick: jump up to the reading; hold if it is at most 0.5 dB
        below; otherwise fall 1.2 dB, no further than the reading. */
    static float nextMeterLevel (float shown, float readingDb) noexcept;

    /** "MATCH +2.5 dB" style text for a match gain. */
    static juce::String matchText (float gainDb);

private:
    void timerCallback() override;
    void layoutPanel();
    void paintPanel (juce::Graphics&);
    void showSizeMenu();
    static void rememberAsDefault (float scale);

    /** Everything the window shows, laid out and painted at 1252 × 620 and scaled as a whole,
        so the layout is the same at every size. */
    struct Panel final : public juce::Component
    {
        explicit Panel (SatEditor& e) : owner (e) {}
        void paint (juce::Graphics& g) override { owner.paintPanel (g); }
        void mouseDown (const juce::MouseEvent& e) override
        {
            if (e.mods.isPopupMenu())
                owner.showSizeMenu();
        }
        SatEditor& owner;
    };

    /** The size rule: 75 % to 200 % of the panel with its aspect. A drag of one edge keeps
        the aspect the framework's way; a corner or any other request (a host, a window
        manager, the Standalone's window) gets the largest panel that fits inside what was
        asked. */
    struct PanelConstrainer final : public juce::ComponentBoundsConstrainer
    {
        PanelConstrainer();
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                          const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                          bool stretchingBottom, bool stretchingRight) override;
    };

    state::Session& sessionState;
    const sat::MeterFeed& meterFeed;
    PanelConstrainer sizeRule;
    Panel panel { *this };
    float openedAtScale = 0.0f; // 0 while the constructor runs
    int stillTicks = 0;
    ui::TandemLook look;
    // Made while the pointer is over the window and dropped when it leaves: a tooltip window
    // polls the pointer ten times a second or more, which an idle editor need not pay for.
    std::unique_ptr<juce::TooltipWindow> tooltips;

    juce::ToggleButton compareButton { "COMPARE" }, matchButton { "GAIN MATCH" };
    ui::ButtonLink compareLink, matchLink;
    ui::Segmented qualitySelector;
    ui::Segmented abSelector;
    ui::ButtonRow copyRow;
    juce::ToggleButton deltaButton { "DELTA" };
    ui::ButtonLink deltaLink;

    ui::Segmented modeSelector;
    ui::Knob driveKnob, biasKnob;
    juce::ToggleButton overdriveButton { "OVERDRIVE" }, filterButton { "FILTER" };
    ui::ButtonLink overdriveLink, filterLink;

    BiasMeter biasMeter;
    ToneView toneView;
    ui::Knob outLevelKnob, mixKnob, trimKnob;
    ui::LevelMeter inMeter, outMeter;

    juce::Rectangle<int> valveArea, currentArea, harmonicsArea, outputArea;
    std::unique_ptr<presets::PresetBar> presetBar;

    /** Copies one A/B slot's settings into the other as one undo step. */
    void copySlot (int from, int to);

    friend struct EditorInspector; // tests read the children's bounds and texts

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SatEditor)
};

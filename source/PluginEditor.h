#pragma once

#include "editor/BiasMeter.h"
#include "editor/EditorColours.h"
#include "editor/PresetBar.h"
#include "editor/ToneView.h"
#include "ui/UiKit.h"

#include <juce_audio_processors/juce_audio_processors.h>

class SatProcessor;

/** The plug-in window: a fixed 1252 × 620 rack panel. It only reads the processor: the
    parameter tree (through attachments and the preset bar) and the meter feed, which a 33 ms
    timer polls for the meters, the harmonics view and the COMPARE / GAIN MATCH texts. */
class SatEditor final : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit SatEditor (SatProcessor&);
    ~SatEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** One timer tick, shown or not (public so snapshots and tests can step the editor
        without a loop). */
    void tick();

    /** The shown level after one tick: jump up to the reading, otherwise fall 1.2 dB. */
    static float nextMeterLevel (float shown, float readingDb) noexcept;

    /** "MATCH +2.5 dB" style text for a match gain. */
    static juce::String matchText (float gainDb);

private:
    void timerCallback() override;

    SatProcessor& processor;
    ui::TandemLook look;
    juce::TooltipWindow tooltips { this, 600 };

    juce::ToggleButton compareButton { "COMPARE" }, matchButton { "GAIN MATCH" };
    juce::AudioProcessorValueTreeState::ButtonAttachment compareAttachment, matchAttachment;
    ui::Segmented qualitySelector;

    ui::Segmented modeSelector;
    ui::Knob driveKnob, biasKnob;
    juce::ToggleButton overdriveButton { "OVERDRIVE" }, filterButton { "FILTER" };
    juce::AudioProcessorValueTreeState::ButtonAttachment overdriveAttachment, filterAttachment;

    BiasMeter biasMeter;
    ToneView toneView;
    ui::Knob outLevelKnob, mixKnob, trimKnob;
    ui::LevelMeter inMeter, outMeter;

    juce::Rectangle<int> valveArea, currentArea, harmonicsArea, outputArea;
    std::unique_ptr<presets::PresetBar> presetBar;

    friend struct EditorInspector; // tests read the children's bounds and texts

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SatEditor)
};

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace ui
{

/** Binds a control to one parameter, as the framework's ParameterAttachment does, with one
    difference that matters on the audio thread: a change reported on any thread but the
    message thread (host automation, the announcement after a restore) only marks the link,
    and the editor's timer shows it through refresh(). The framework's attachment posts a
    message from that thread instead, which locks the message queue and can allocate.
    Values in and out are in the parameter's own units; gestures reach the host as with the
    framework's attachment. Message thread only, but for the listener callback. */
class ParameterLink final : private juce::AudioProcessorParameter::Listener
{
public:
    ParameterLink (juce::RangedAudioParameter&, std::function<void (float)> onChange);
    ~ParameterLink() override;

    /** Calls onChange with the parameter's current value. */
    void sendInitialUpdate();

    /** Shows a value reported on another thread since the last call; true if there was one. */
    bool refresh();

    void setValueAsCompleteGesture (float value);
    void beginGesture();
    void setValueAsPartOfGesture (float value);
    void endGesture();

private:
    void parameterValueChanged (int, float) override;
    void parameterGestureChanged (int, bool) override {}

    bool onMessageThread() const noexcept;

    juce::RangedAudioParameter& parameter;
    std::function<void (float)> onChange;
    std::atomic<bool> changedElsewhere { false };
    const juce::Thread::ThreadID madeOn = juce::Thread::getCurrentThreadId();
};

/** A slider on a ParameterLink: the parameter's range, text and default; a drag is one
    gesture. */
class SliderLink final : private juce::Slider::Listener
{
public:
    SliderLink (juce::RangedAudioParameter&, juce::Slider&);
    ~SliderLink() override;

    bool refresh() { return link.refresh(); }

private:
    void show (float value);
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override { link.beginGesture(); }
    void sliderDragEnded (juce::Slider*) override { link.endGesture(); }

    juce::Slider& slider;
    ParameterLink link;
    bool showing = false;
};

/** A toggle button on a ParameterLink: on at or above one half; a click is one gesture. */
class ButtonLink final : private juce::Button::Listener
{
public:
    ButtonLink (juce::RangedAudioParameter&, juce::Button&);
    ~ButtonLink() override;

    bool refresh() { return link.refresh(); }

private:
    void show (float value);
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    ParameterLink link;
    bool showing = false;
};

} // namespace ui

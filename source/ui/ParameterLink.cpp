/*
 * Carries values between a parameter and a control without echoes. ParameterLink listens to the
 * parameter and hands changes to a callback, at once on the message thread or at the next
 * refresh() otherwise. SliderLink and ButtonLink supply that callback and listen to their control
 * for the way back. Their showing flag is set while a parameter value is put into the control, so
 * the resulting notification is not sent to the parameter again.
 */
#include "ui/ParameterLink.h"

namespace ui
{

ParameterLink::ParameterLink (juce::RangedAudioParameter& p, std::function<void (float)> callback)
    : parameter (p), onChange (std::move (callback))
{
    parameter.addListener (this);
}

ParameterLink::~ParameterLink() { parameter.removeListener (this); }

void ParameterLink::sendInitialUpdate()
{
    // Cleared before the value is read: a change that arrives in between sets the flag again and
    // is picked up by refresh().
    changedElsewhere = false;
    if (onChange)
        onChange (parameter.convertFrom0to1 (parameter.getValue()));
}

bool ParameterLink::refresh()
{
    // Testing and clearing in one atomic step, ahead of the read, means a change reported
    // meanwhile stays marked for the next call. Several changes between two calls are shown once,
    // with the latest value.
    if (! changedElsewhere.exchange (false))
        return false;
    if (onChange)
        onChange (parameter.convertFrom0to1 (parameter.getValue()));
    return true;
}

void ParameterLink::parameterValueChanged (int, float normalised)
{
    // Off the message thread nothing but this flag may be touched: no message, no lock.
    if (! onMessageThread())
    {
        changedElsewhere.store (true);
        return;
    }
    changedElsewhere = false;
    if (onChange)
        onChange (parameter.convertFrom0to1 (normalised));
}

bool ParameterLink::onMessageThread() const noexcept
{
    // The framework's own check locks a mutex; the thread the link was made on (the message
    // thread) is compared first, so other threads never reach it. Should the host move the
    // message thread, changes are shown by refresh() instead.
    return juce::Thread::getCurrentThreadId() == madeOn && juce::MessageManager::existsAndIsCurrentThread();
}

void ParameterLink::setValueAsCompleteGesture (float value)
{
    beginGesture();
    setValueAsPartOfGesture (value);
    endGesture();
}

void ParameterLink::beginGesture() { parameter.beginChangeGesture(); }

void ParameterLink::setValueAsPartOfGesture (float value)
{
    const float normalised = parameter.convertTo0to1 (value);
    // A value that normalises to what the parameter already holds is not announced to the host.
    if (! juce::exactlyEqual (parameter.getValue(), normalised))
        parameter.setValueNotifyingHost (normalised);
}

void ParameterLink::endGesture() { parameter.endChangeGesture(); }

//==============================================================================
SliderLink::SliderLink (juce::RangedAudioParameter& p, juce::Slider& s)
    : slider (s), link (p, [this] (float value) { show (value); })
{
    // The range has to be in place before the initial update, or the slider would clamp the value
    // to its previous limits.
    const auto range = p.getNormalisableRange();
    slider.setNormalisableRange ({ (double) range.start, (double) range.end, (double) range.interval,
                                   (double) range.skew, range.symmetricSkew });
    // Both text functions keep a reference to the parameter, which must therefore outlive the
    // slider's use of them.
    slider.valueFromTextFunction = [&p] (const juce::String& text)
    { return (double) p.convertFrom0to1 (p.getValueForText (text)); };
    slider.textFromValueFunction = [&p] (double value) { return p.getText (p.convertTo0to1 ((float) value), 0); };
    slider.setDoubleClickReturnValue (true, p.convertFrom0to1 (p.getDefaultValue()));
    link.sendInitialUpdate();
    // The text functions are new, and setting an unchanged value does not redraw the box, so the
    // text is refreshed explicitly.
    slider.updateText();
    slider.addListener (this);
}

SliderLink::~SliderLink() { slider.removeListener (this); }

void SliderLink::show (float value)
{
    const juce::ScopedValueSetter<bool> guard (showing, true);
    // The notification must be synchronous: an asynchronous one would arrive after the guard had
    // reset the flag, and be taken for a user's change.
    slider.setValue (value, juce::sendNotificationSync);
}

void SliderLink::sliderValueChanged (juce::Slider*)
{
    // During a drag this falls between the begin and end calls made by the drag callbacks.
    if (! showing)
        link.setValueAsPartOfGesture ((float) slider.getValue());
}

//==============================================================================
ButtonLink::ButtonLink (juce::RangedAudioParameter& p, juce::Button& b)
    : button (b), link (p, [this] (float value) { show (value); })
{
    link.sendInitialUpdate();
    button.addListener (this);
}

ButtonLink::~ButtonLink() { button.removeListener (this); }

void ButtonLink::show (float value)
{
    const juce::ScopedValueSetter<bool> guard (showing, true);
    button.setToggleState (value >= 0.5f, juce::sendNotificationSync);
}

void ButtonLink::buttonClicked (juce::Button*)
{
    // A synchronous setToggleState() also arrives here as a click, so show() has to be told apart
    // from the user.
    if (! showing)
        link.setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}

} // namespace ui

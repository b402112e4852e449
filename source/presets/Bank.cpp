/*
 * Applies presets to the parameters, remembers which one is current and works out whether the
 * settings have moved away from it. A load announces itself, applies the values, records the
 * selection under userLock and then tells the listeners. Edits are found by comparing normalised
 * values: values() and valuesOf() walk the same parameters through forEachRelevantParameter, so
 * equal positions mean the same parameter.
 */
#include "presets/Bank.h"
#include "params/Parameters.h"

namespace presets
{

namespace
{
void applyAsGesture (juce::RangedAudioParameter& parameter, float normalised)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}
} // namespace

Bank::Bank (juce::AudioProcessorValueTreeState& tree, std::vector<Preset> presetList)
    : apvts (tree), list (std::move (presetList))
{
}

template <typename Fn>
void Bank::forEachRelevantParameter (Fn&& fn) const
{
    for (auto* p : apvts.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (setByPresets (ranged->getParameterID()))
                fn (*ranged);
}

void Bank::apply (const Preset& preset)
{
    // Defaults go first because presets are sparse. A preset with drive 3.5 therefore moves drive
    // to its default of 3 and then to 3.5, as two gestures; IDs that are unknown or not set by
    // presets are skipped.
    forEachRelevantParameter ([] (juce::RangedAudioParameter& p) { applyAsGesture (p, p.getDefaultValue()); });

    for (const auto& v : preset.values)
        if (auto* p = apvts.getParameter (v.id); p != nullptr && setByPresets (v.id))
            applyAsGesture (*p, p->convertTo0to1 (v.value));
}

void Bank::load (int i)
{
    if (! isValid (i))
        return;

    listeners.call ([] (Listener& l) { l.presetLoadStarting(); });
    apply (list[(size_t) i]);
    {
        // The lock ends with this block, before the listeners run: the mutex is not recursive, so
        // a listener calling selection() on this thread would otherwise deadlock.
        const std::scoped_lock lock (userLock);
        userName = {};
        userPreset.reset();
        index.store (i);
    }
    // Comes after the selection is recorded, so a listener that reads it here sees the new preset.
    listeners.call ([] (Listener& l) { l.presetLoadFinished(); });
    listeners.call ([i] (Listener& l) { l.presetSelected (i); });
}

void Bank::loadUser (const Preset& preset)
{
    listeners.call ([] (Listener& l) { l.presetLoadStarting(); });
    apply (preset);
    {
        const std::scoped_lock lock (userLock);
        userName = preset.name;
        userPreset = preset;
        index.store (-1);
    }
    listeners.call ([] (Listener& l) { l.presetLoadFinished(); });
    listeners.call ([] (Listener& l) { l.presetSelected (-1); });
}

void Bank::setCurrent (int restoredIndex, const juce::String& userPresetName)
{
    // A factory index wins over a name: (3, "X") records index 3 and no name, while (-1, "X")
    // keeps the name, with its values still unknown.
    select ({ restoredIndex, restoredIndex < 0 ? userPresetName : juce::String(), std::nullopt });
}

Bank::Selection Bank::selection() const
{
    const std::scoped_lock lock (userLock);
    return { index.load(), userName, userPreset };
}

void Bank::select (const Selection& s)
{
    const std::scoped_lock lock (userLock);
    userName = s.userName;
    userPreset = s.userPreset;
    index.store (s.factoryIndex);
}

void Bank::selectSaved (const Preset& preset)
{
    select ({ -1, preset.name, preset });
    listeners.call ([] (Listener& l) { l.presetSelected (-1); });
}

juce::String Bank::currentUserName() const
{
    const std::scoped_lock lock (userLock);
    return userName;
}

void Bank::resolveUser (const std::vector<Preset>& userPresets)
{
    const std::scoped_lock lock (userLock);
    if (userName.isEmpty() || userPreset)
        return;
    // Names match regardless of case, and with several matches the last one is kept.
    for (const auto& p : userPresets)
        if (p.name.equalsIgnoreCase (userName))
            userPreset = p;
}

Preset Bank::currentSettings (const juce::String& name) const
{
    Preset preset { userCategory, name, {} };
    forEachRelevantParameter (
        [&preset] (juce::RangedAudioParameter& p) {
            // Stored in the parameter's own units, as apply() expects, unlike the normalised
            // numbers from values().
            preset.values.push_back ({ p.getParameterID(), p.convertFrom0to1 (p.getValue()) });
        });
    return preset;
}

std::vector<float> Bank::values() const
{
    std::vector<float> result;
    forEachRelevantParameter ([&result] (juce::RangedAudioParameter& p) { result.push_back (p.getValue()); });
    return result;
}

std::vector<float> Bank::presetValues (int i) const
{
    if (! isValid (i))
        return {};
    return valuesOf (list[(size_t) i]);
}

std::vector<float> Bank::valuesOf (const Preset& preset) const
{
    std::vector<float> result;
    forEachRelevantParameter (
        [&] (juce::RangedAudioParameter& p)
        {
            float v = p.getDefaultValue();
            // Runs to the end without stopping, so the last of a repeated ID wins, just as it does
            // in apply().
            for (const auto& set : preset.values)
                if (set.id == p.getParameterID())
                    v = p.convertTo0to1 (set.value);
            result.push_back (v);
        });
    return result;
}

bool Bank::isEdited() const
{
    std::vector<float> baseline;
    {
        const std::scoped_lock lock (userLock);
        if (userPreset)
            baseline = valuesOf (*userPreset);
    }
    // Without known user values the factory list is the reference. A user preset that is not
    // resolved has index -1, which gives an empty baseline and counts as unedited.
    if (baseline.empty())
        baseline = presetValues (current());
    if (baseline.empty())
        return false;

    // compare and gain_match are not in either list, so they never mark a preset as edited.
    const auto now = values();
    // The tolerance is in normalised units and absorbs rounding from conversions: 0.30005 against
    // 0.3 is unchanged, 0.301 is an edit.
    for (size_t k = 0; k < std::min (now.size(), baseline.size()); ++k)
        if (std::abs (now[k] - baseline[k]) > 0.0001f)
            return true;
    return false;
}

juce::String Bank::displayName (int position) const
{
    if (! isValid (position))
        return {};

    const auto& p = list[(size_t) position];
    return p.category + ": " + p.name;
}

} // namespace presets

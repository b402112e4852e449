#include "presets/Presets.h"

namespace presets
{

namespace
{
void applyAsGesture (juce::RangedAudioParameter& parameter, float normalised)
{
    parameter.beginChangeGesture();
    parameter.setValue (normalised);
    parameter.sendValueChangedMessageToListeners (normalised);
    parameter.endChangeGesture();
}
} // namespace

Bank::Bank (juce::AudioProcessorValueTreeState& tree, std::vector<Preset> presetList, const juce::StringArray& keptIds)
    : apvts (tree), list (std::move (presetList))
{
    for (const auto& id : keptIds)
        keep.addIfNotAlreadyThere (id);
}

template <typename Fn>
void Bank::forEachRelevantParameter (Fn&& fn) const
{
    for (auto* p : apvts.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! keep.contains (ranged->getParameterID()))
                fn (*ranged);
}

void Bank::load (int index)
{
    if (! isValid (index))
        return;

    forEachRelevantParameter ([] (juce::RangedAudioParameter& p) { applyAsGesture (p, p.getDefaultValue()); });

    for (const auto& v : list[(size_t) index].values)
        if (auto* p = apvts.getParameter (v.id))
            applyAsGesture (*p, p->convertTo0to1 (v.value));

    apvts.state.setProperty (propertyId, index, nullptr);
    loadedValues = values();
}

std::vector<float> Bank::values() const
{
    std::vector<float> result;
    forEachRelevantParameter ([&result] (juce::RangedAudioParameter& p) { result.push_back (p.getValue()); });
    return result;
}

int Bank::current() const
{
    return (int) apvts.state.getProperty (propertyId, -1);
}

juce::String Bank::displayName (int index) const
{
    if (! isValid (index))
        return {};

    const auto& p = list[(size_t) index];
    return p.category + ": " + p.name;
}

} // namespace presets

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

void Bank::load (int i)
{
    if (! isValid (i))
        return;

    if (onBeforeLoad)
        onBeforeLoad();

    forEachRelevantParameter ([] (juce::RangedAudioParameter& p) { applyAsGesture (p, p.getDefaultValue()); });

    for (const auto& v : list[(size_t) i].values)
        if (auto* p = apvts.getParameter (v.id))
            applyAsGesture (*p, p->convertTo0to1 (v.value));

    index.store (i);
    if (onAfterLoad)
        onAfterLoad();
    if (onLoad)
        onLoad (i);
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

    std::vector<float> result;
    const auto& preset = list[(size_t) i];
    forEachRelevantParameter ([&] (juce::RangedAudioParameter& p)
                              {
                                  float v = p.getDefaultValue();
                                  for (const auto& set : preset.values)
                                      if (set.id == p.getParameterID())
                                          v = p.convertTo0to1 (set.value);
                                  result.push_back (v);
                              });
    return result;
}

bool Bank::isEdited() const
{
    const auto baseline = presetValues (current());
    if (baseline.empty())
        return false;

    // compare and gain_match are not in either list, so they never mark a preset as edited.
    const auto now = values();
    for (size_t k = 0; k < std::min (now.size(), baseline.size()); ++k)
        if (std::abs (now[k] - baseline[k]) > 0.0001f)
            return true;
    return false;
}

juce::String Bank::displayName (int index) const
{
    if (! isValid (index))
        return {};

    const auto& p = list[(size_t) index];
    return p.category + ": " + p.name;
}

} // namespace presets

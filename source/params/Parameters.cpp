/*
 * Builds the plug-in's parameters from the rows of table() and answers questions about them.
 * createLayout turns each row into a JUCE parameter for the value tree; a Reader made from that
 * tree then keeps pointers to its values, in table order. The lookups and isAcceptable work on the
 * same rows, so ids, ranges and defaults have one source.
 */
#include "params/Parameters.h"

#include <cmath>

namespace params
{

namespace
{
using Attributes = juce::AudioParameterFloatAttributes;

juce::String oneDecimal (float value, int) { return juce::String (value, 1); }

juce::String percentText (float value, int)
{
    // Shortest general notation, at most six significant digits, then "%".
    return juce::String (juce::String::formatted ("%.6g", (double) value)) + "%";
}

juce::String decibelText (float value, int) { return juce::String (value, 1) + " dB"; }

using TextFunction = juce::String (*) (float, int);

// Chosen by the row's label: -6 reads "-6.0 dB" with "dB", 12.5 reads "12.5%" with "%", and other
// labels get one decimal without a unit.
TextFunction textFunctionFor (const Spec& s)
{
    const auto label = juce::String (s.label);
    if (label == "%")
        return percentText;
    if (label == "dB")
        return decibelText;
    return oneDecimal;
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const Spec& s)
{
    const juce::ParameterID id { s.id, s.versionHint };
    switch (s.kind)
    {
        case Kind::choice:
        {
            juce::StringArray choices;
            for (const auto& c : s.choices)
                choices.add (c.name);
            return std::make_unique<juce::AudioParameterChoice> (id, s.name, choices, (int) s.defaultValue);
        }
        case Kind::toggle: return std::make_unique<juce::AudioParameterBool> (id, s.name, s.defaultValue > 0.5f);
        case Kind::knob: break;
    }
    // Reached only by knobs, as the other kinds return inside the switch.
    return std::make_unique<juce::AudioParameterFloat> (
        id, s.name, juce::NormalisableRange<float> (s.minimum, s.maximum, s.interval), s.defaultValue,
        Attributes().withLabel (s.label).withStringFromValueFunction (textFunctionFor (s)));
}
} // namespace

// Brings each parameter's own value into exact agreement with the one the tree holds. Parameters
// the tree does not know are skipped, and the host is notified only of those that differ.
void settleOnTreeValues (juce::AudioProcessorValueTreeState& tree)
{
    for (auto* p : tree.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        const auto* stored = ranged != nullptr ? tree.getRawParameterValue (ranged->getParameterID()) : nullptr;
        if (stored == nullptr)
            continue;
        // The tree stores values in the parameter's range, while getValue works in 0 to 1.
        const float exact = ranged->convertTo0to1 (stored->load());
        if (! juce::exactlyEqual (ranged->getValue(), exact))
            ranged->setValueNotifyingHost (exact);
    }
}

const Spec* find (const juce::String& id) noexcept
{
    for (const auto& s : table())
        if (id == s.id)
            return &s;
    return nullptr;
}

bool hasRole (const juce::String& id, Role role) noexcept
{
    const auto* spec = find (id);
    return spec != nullptr && spec->has (role);
}

juce::StringArray idsWith (Role role)
{
    juce::StringArray result;
    for (const auto& s : table())
        if (s.has (role))
            result.add (s.id);
    return result;
}

// Both ends of the range are accepted; infinities and NaN are not. A value of 0.5 is refused for a
// switch but passes for a knob whose range includes it.
bool isAcceptable (const Spec& s, double value) noexcept
{
    // A choice or a switch between two of its values is no value of it: refused as the
    // renderer's --set refuses it, never rounded to one side.
    const bool whole = s.kind == Kind::knob || juce::exactlyEqual (value, std::floor (value));
    return std::isfinite (value) && value >= (double) s.minimum && value <= (double) s.maximum && whole;
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& s : table())
        layout.add (makeParameter (s));
    return layout;
}

//==============================================================================
Reader::Reader (juce::AudioProcessorValueTreeState& tree)
{
    // The pointers lead into the tree, which must outlive this reader and hold every id of the
    // table.
    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto& spec = table()[i];
        values[i] = tree.getRawParameterValue (spec.id);
        jassert (values[i] != nullptr);
        lowest[i] = spec.minimum;
        highest[i] = spec.maximum;
        defaults[i] = spec.defaultValue;
    }
}

} // namespace params

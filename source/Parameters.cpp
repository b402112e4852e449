#include "PluginProcessor.h"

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

std::unique_ptr<juce::AudioParameterFloat> knob (const char* id, const char* name, float lo, float hi,
                                                 float interval, float def, const char* label,
                                                 juce::String (*text) (float, int))
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                        juce::NormalisableRange<float> (lo, hi, interval), def,
                                                        Attributes().withLabel (label).withStringFromValueFunction (text));
}

std::unique_ptr<juce::AudioParameterBool> toggle (const char* id, const char* name)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, false);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout SatProcessor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (knob (ids::drive, "Drive", 0.0f, 10.0f, 0.01f, 3.0f, "", oneDecimal),
                knob (ids::bias, "Bias", 0.0f, 10.0f, 0.01f, 5.0f, "", oneDecimal),
                std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { ids::mode, 1 }, "Mode",
                                                              juce::StringArray { "Triode", "Pentode", "Wild" }, 0),
                toggle (ids::overdrive, "Overdrive"),
                toggle (ids::filter, "Filter"),
                knob (ids::outLevel, "Output Valve", 0.0f, 10.0f, 0.01f, 8.0f, "", oneDecimal),
                knob (ids::mix, "Mix", 0.0f, 100.0f, 0.1f, 100.0f, "%", percentText),
                knob (ids::output, "Output", -24.0f, 24.0f, 0.1f, 0.0f, "dB", decibelText),
                toggle (ids::gainMatch, "Gain Match"),
                toggle (ids::compare, "Compare (Dry)"));
    return layout;
}

sat::Params SatProcessor::currentParams() const noexcept
{
    sat::Params p;
    p.drive = rawDrive->load (std::memory_order_relaxed);
    p.bias = rawBias->load (std::memory_order_relaxed);
    // Truncated towards zero, then clamped; anything not a number counts as Triode.
    const float mode = rawMode->load (std::memory_order_relaxed);
    p.mode = mode >= 2.0f ? sat::wild : (mode >= 1.0f ? sat::pentode : sat::triode);
    p.overdrive = switchIsOn (rawOverdrive->load (std::memory_order_relaxed));
    p.filter = switchIsOn (rawFilter->load (std::memory_order_relaxed));
    p.outLevel = rawOutLevel->load (std::memory_order_relaxed);
    return p;
}

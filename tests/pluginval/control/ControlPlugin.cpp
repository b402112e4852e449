// The control plug-in: NORVA Saturator's parameters and state through the framework's
// parameter tree, and no processing at all.

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// Builds the parameter list that the tree member takes over when the processor is constructed.
// State is saved under the IDs, so changing one makes older saved values miss their parameter,
// while the display name can change freely.
juce::AudioProcessorValueTreeState::ParameterLayout layout()
{
    using Float = juce::AudioParameterFloat;
    using Choice = juce::AudioParameterChoice;
    using Bool = juce::AudioParameterBool;
    // Gives a linear range that snaps to its step: 0 to 10 by 0.01 has 1000 steps.
    const auto range = [] (float lo, float hi, float step) { return juce::NormalisableRange<float> (lo, hi, step); };
    juce::AudioProcessorValueTreeState::ParameterLayout l;
    l.add (std::make_unique<Float> (juce::ParameterID { "drive", 1 }, "Drive", range (0, 10, 0.01f), 3.0f));
    l.add (std::make_unique<Float> (juce::ParameterID { "bias", 1 }, "Bias", range (0, 10, 0.01f), 5.0f));
    // The last argument is the index of the default choice, so 0 starts on Triode.
    l.add (std::make_unique<Choice> (juce::ParameterID { "mode", 1 }, "Mode",
                                     juce::StringArray { "Triode", "Pentode", "Wild" }, 0));
    l.add (std::make_unique<Bool> (juce::ParameterID { "overdrive", 1 }, "Overdrive", false));
    l.add (std::make_unique<Bool> (juce::ParameterID { "filter", 1 }, "Filter", false));
    // The ID out_level is shown as "Output Valve", while the ID output, shown as "Output", is a
    // separate parameter with a range of -24 to 24.
    l.add (std::make_unique<Float> (juce::ParameterID { "out_level", 1 }, "Output Valve", range (0, 10, 0.01f), 8.0f));
    l.add (std::make_unique<Float> (juce::ParameterID { "mix", 1 }, "Mix", range (0, 100, 0.1f), 100.0f));
    l.add (std::make_unique<Float> (juce::ParameterID { "output", 1 }, "Output", range (-24, 24, 0.1f), 0.0f));
    l.add (std::make_unique<Bool> (juce::ParameterID { "gain_match", 1 }, "Gain Match", false));
    l.add (std::make_unique<Bool> (juce::ParameterID { "compare", 1 }, "Compare (Dry)", false));
    // Index 1 starts on Standard. The host sees that as 0.5, the middle of three choices. The 2
    // beside the ID is JUCE's version hint, which marks parameters added after those with 1.
    l.add (std::make_unique<Choice> (juce::ParameterID { "quality", 2 }, "Quality",
                                     juce::StringArray { "Live", "Standard", "High" }, 1));
    l.add (std::make_unique<Bool> (juce::ParameterID { "offline_high", 2 }, "Offline High", false));
    l.add (std::make_unique<Choice> (juce::ParameterID { "ab", 3 }, "A/B", juce::StringArray { "A", "B" }, 0));
    l.add (std::make_unique<Bool> (juce::ParameterID { "delta", 3 }, "Delta", false));
    return l;
}

class ControlProcessor final : public juce::AudioProcessor
{
public:
    ControlProcessor()
        : AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    const juce::String getName() const override { return "Pluginval Control"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    // The buffer carries the input in and the output out, so leaving it untouched passes the
    // stereo signal through.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    // The caller takes ownership of the editor, which builds its controls from the parameter list.
    juce::AudioProcessorEditor* createEditor() override { return new juce::GenericAudioProcessorEditor (*this); }
    bool hasEditor() const override { return true; }
    // One program is reported even though there are none to choose, because some hosts cope badly
    // with zero.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    // Takes a copy of the tree with current parameter values, turns it into XML and wraps that in
    // JUCE's binary form, which setStateInformation unwraps.
    void getStateInformation (juce::MemoryBlock& data) override
    {
        if (auto xml = tree.copyState().createXml())
            copyXmlToBinary (*xml, data);
    }

    void setStateInformation (const void* data, int size) override
    {
        // Data that does not hold such XML gives a null pointer, and the current state then stays
        // as it is.
        if (auto xml = getXmlFromBinary (data, size))
            tree.replaceState (juce::ValueTree::fromXml (*xml));
    }

private:
    // The constructor registers every parameter with this processor. The null pointer means that
    // changes are not recorded for undo.
    juce::AudioProcessorValueTreeState tree { *this, nullptr, "CONTROL", layout() };
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new ControlProcessor(); }

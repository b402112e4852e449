// Coverage-guided fuzzing of session-state restore: whatever bytes a host hands over, the
// processor must not crash, must keep every parameter finite and in range, and a state it
// accepted must save and restore to the same settings.

#include "PluginProcessor.h"

#include <cstdint>
#include <cstdlib>

namespace
{
SatProcessor& processor()
{
    static juce::ScopedJuceInitialiser_GUI runtime;
    static SatProcessor instance;
    return instance;
}

void check (bool condition)
{
    if (! condition)
        std::abort();
}

std::vector<float> values (SatProcessor& p)
{
    std::vector<float> v;
    for (auto* param : p.getParameters())
        v.push_back (param->getValue());
    return v;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& p = processor();
    p.setStateInformation (data, (int) size);

    for (auto* param : p.getParameters())
    {
        const float v = param->getValue();
        check (std::isfinite (v) && v >= 0.0f && v <= 1.0f);
    }
    const auto program = p.getCurrentProgram();
    check (program >= 0 && program < p.getNumPrograms());
    juce::ignoreUnused (p.getProgramName (p.bank.current()));

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    const auto before = values (p);
    const auto index = p.bank.current();
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    check (values (p) == before);
    check (p.bank.current() == index);
    return 0;
}

/*
 * Swaps two sets of settings in and out of the live parameters as the "ab" parameter changes. A
 * change leads to follow(), which saves the live values into the outgoing slot, marks the other as
 * active and writes that one's values out. The active slot's own entry in slots is out of date
 * between swaps, so stored() and store() go to the parameters for it. The lock is recursive
 * because setting parameters can call back into this class on the same thread.
 */
#include "presets/AbSlots.h"
#include "params/Parameters.h"

namespace presets
{

namespace
{
juce::RangedAudioParameter& parameterOf (juce::AudioProcessorValueTreeState& tree, const char* id)
{
    auto* p = tree.getParameter (id);
    jassert (p != nullptr);
    return *p;
}

bool onMessageThread() { return juce::MessageManager::existsAndIsCurrentThread(); }
} // namespace

const juce::StringArray& AbSlots::slotParameterIds()
{
    // Built once, on first use, in table order.
    static const juce::StringArray slotIds = []
    {
        juce::StringArray result;
        for (const auto& spec : params::table())
            if (setByPresets (spec.id) || juce::String (spec.id) == ids::quality)
                result.add (spec.id);
        return result;
    }();
    return slotIds;
}

AbSlots::AbSlots (juce::AudioProcessorValueTreeState& tree) : apvts (tree), abParameter (parameterOf (tree, ids::ab))
{
    // Both slots start alike, so switching before any edit changes no setting.
    slots[0] = slots[1] = parameterValues();
    activeSlot.store (wantedSlot());
    // Registered last, since a callback may run follow(), which needs the slots and activeSlot in
    // place.
    abParameter.addListener (this);
}

AbSlots::~AbSlots() { abParameter.removeListener (this); }

int AbSlots::wantedSlot() const { return abParameter.convertFrom0to1 (abParameter.getValue()) >= 0.5f ? 1 : 0; }

std::vector<Value> AbSlots::parameterValues() const
{
    std::vector<Value> values;
    for (const auto& id : slotParameterIds())
        if (const auto* raw = apvts.getRawParameterValue (id))
            values.push_back ({ id, raw->load() });
    return values;
}

void AbSlots::setParameters (const std::vector<Value>& values, bool asGestures)
{
    for (const auto& v : values)
    {
        auto* p = apvts.getParameter (v.id);
        // Values for IDs outside the slot's set are skipped, whatever list the caller passes.
        if (p == nullptr || ! slotParameterIds().contains (v.id))
            continue;
        // Slots keep values in the parameter's own units, while the host call takes 0 to 1: a Mix
        // of 25 is sent as 0.25.
        const float normalised = p->convertTo0to1 (v.value);
        if (asGestures)
            p->beginChangeGesture();
        p->setValueNotifyingHost (normalised);
        if (asGestures)
            p->endChangeGesture();
    }
}

std::vector<Value> AbSlots::stored (int slot) const
{
    const std::scoped_lock guard (lock);
    // The mask keeps the index at 0 or 1.
    return slot == activeSlot.load() ? parameterValues() : slots[(size_t) (slot & 1)];
}

void AbSlots::store (int slot, const std::vector<Value>& values)
{
    const std::scoped_lock guard (lock);
    if (slot == activeSlot.load())
        setParameters (values, true);
    else
        slots[(size_t) (slot & 1)] = values;
}

void AbSlots::follow()
{
    const std::scoped_lock guard (lock);
    const int wanted = wantedSlot();
    const int from = activeSlot.load();
    // A restore sets "ab" without meaning a switch, and swapping stops a callback from the writes
    // below starting a second swap.
    if (wanted == from || restoring.load() > 0 || swapping)
        return;

    const juce::ScopedValueSetter<bool> inSwap (swapping, true);
    // Must come before the writes, which overwrite the live values. Going from A to B, the
    // parameters are saved in slots[0], then slots[1] is written to them. activeSlot changes in
    // between, so a callback asking for B already reads the parameters.
    slots[(size_t) from] = parameterValues();
    activeSlot.store (wanted);
    setParameters (slots[(size_t) wanted], false);
    unannounced.store (true);
}

void AbSlots::restored (const std::vector<Value>& other)
{
    const std::scoped_lock guard (lock);
    const int active = wantedSlot();
    activeSlot.store (active);
    // Starting from the live values gives each ID missing from other the restored setting; an
    // empty list makes both slots equal.
    auto otherValues = parameterValues();
    for (auto& v : otherValues)
        for (const auto& o : other)
            if (o.id == v.id)
                v.value = o.value;
    slots[(size_t) (1 - active)] = otherValues;
}

void AbSlots::parameterValueChanged (int, float)
{
    // On the message thread at once; from elsewhere (a host's audio thread) at the next follow().
    if (restoring.load() == 0 && onMessageThread())
        follow();
}

} // namespace presets

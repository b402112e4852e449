/*
 * Keeps two sets of plain parameter values and exchanges one with the live parameters when the
 * "ab" parameter changes. A change reaches parameterValueChanged, which waits for the lock on the
 * message thread and merely tries it elsewhere; either way swapIfSwitched does the exchange. A
 * failed try leaves a flag that followOnAudioThread polls. Settings, slotParameters and rawValues
 * share the order of slotParameterIds(), so one index means the same parameter in each.
 */
#include "presets/AbSlots.h"
#include "params/Parameters.h"

#include <cmath>
#include <limits>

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

constexpr float noValue = std::numeric_limits<float>::quiet_NaN();
} // namespace

const juce::StringArray& AbSlots::slotParameterIds()
{
    static const juce::StringArray slotIds = params::idsWith (params::heldInSlot);
    return slotIds;
}

AbSlots::AbSlots (juce::AudioProcessorValueTreeState& tree)
    : abParameter (parameterOf (tree, params::idOf (params::ab)))
{
    for (const auto& id : slotParameterIds())
    {
        slotParameters.push_back (&parameterOf (tree, id.toRawUTF8()));
        rawValues.push_back (tree.getRawParameterValue (id));
    }
    for (auto& slot : slots)
        readParameters (slot);
    // Set before the listener is added, so a tree that already names B is the starting state, not
    // a switch.
    activeSlot.store (wantedSlot());
    abParameter.addListener (this);
}

AbSlots::~AbSlots() { abParameter.removeListener (this); }

int AbSlots::wantedSlot() const noexcept
{
    return abParameter.convertFrom0to1 (abParameter.getValue()) >= 0.5f ? 1 : 0;
}

void AbSlots::readParameters (Settings& into) const noexcept
{
    // Sized once in the constructor: no allocation here, on whichever thread.
    into.resize (slotParameters.size());
    for (size_t i = 0; i < slotParameters.size(); ++i)
        into[i] = rawValues[i]->load();
}

void AbSlots::setParameters (const Settings& values, bool asGestures) noexcept
{
    for (size_t i = 0; i < slotParameters.size(); ++i)
    {
        if (std::isnan (values[i]))
            continue;
        auto* p = slotParameters[i];
        if (asGestures)
            p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (values[i]));
        if (asGestures)
            p->endChangeGesture();
    }
}

AbSlots::Settings AbSlots::fromValues (const std::vector<Value>& values) const
{
    // IDs a slot does not hold are dropped, the last of a repeated ID wins, and whatever is not
    // named stays NaN.
    Settings result (slotParameters.size(), noValue);
    for (const auto& v : values)
        if (const int i = slotParameterIds().indexOf (v.id); i >= 0)
            result[(size_t) i] = v.value;
    return result;
}

std::vector<Value> AbSlots::stored (int slot) const
{
    const std::scoped_lock guard (lock);
    Settings values;
    // The active slot's array is stale between swaps, so its values come from the parameters. The
    // mask below keeps the index at 0 or 1.
    if (slot == activeSlot.load())
        readParameters (values);
    else
        values = slots[(size_t) (slot & 1)];
    std::vector<Value> result;
    for (size_t i = 0; i < values.size(); ++i)
        if (! std::isnan (values[i]))
            result.push_back ({ slotParameterIds()[(int) i], values[i] });
    return result;
}

void AbSlots::store (int slot, const std::vector<Value>& values)
{
    const std::scoped_lock guard (lock);
    if (slot == activeSlot.load())
        setParameters (fromValues (values), true);
    else
        slots[(size_t) (slot & 1)] = fromValues (values);
}

void AbSlots::swapIfSwitched() noexcept
{
    const int wanted = wantedSlot();
    const int from = activeSlot.load();
    if (wanted == from || restoring.load() > 0 || swapping)
        return;

    // Setting parameters calls listeners synchronously, and the recursive lock would let one of
    // them back in here on this thread; the flag stops a nested swap from saving half-changed
    // settings. It can be a plain bool because it is touched only with the lock held.
    const juce::ScopedValueSetter<bool> inSwap (swapping, true);
    // Going from A to B, the live values are saved into slots[0] first, since setParameters then
    // overwrites them with slots[1].
    readParameters (slots[(size_t) from]);
    activeSlot.store (wanted);
    setParameters (slots[(size_t) wanted], false);
    unannounced.store (true);
}

void AbSlots::follow()
{
    const std::scoped_lock guard (lock);
    swapIfSwitched();
    retryWithoutWaiting.store (false);
}

void AbSlots::swapWithoutWaiting() noexcept
{
    if (! lock.try_lock())
    {
        retryWithoutWaiting.store (true);
        return;
    }
    // Cleared before the swap, so a switch that finds the lock taken meanwhile can raise it again.
    retryWithoutWaiting.store (false);
    swapIfSwitched();
    lock.unlock();
}

void AbSlots::followOnAudioThread() noexcept
{
    // Only a switch that found the slots busy: one made on the message thread is that
    // thread's to carry out, and the audio thread neither competes for it nor waits.
    if (retryWithoutWaiting.load (std::memory_order_relaxed))
        swapWithoutWaiting();
}

void AbSlots::restored (const std::vector<Value>& other)
{
    const std::scoped_lock guard (lock);
    const int active = wantedSlot();
    activeSlot.store (active);
    auto& otherSlot = slots[(size_t) (1 - active)];
    // The parameters must already hold the restored settings, which fill the gaps: if other names
    // just drive at 7, this slot gets drive 7 and the live values for the rest.
    readParameters (otherSlot);
    const auto given = fromValues (other);
    for (size_t i = 0; i < otherSlot.size(); ++i)
        if (! std::isnan (given[i]))
            otherSlot[i] = given[i];
}

void AbSlots::parameterValueChanged (int, float)
{
    if (restoring.load() > 0)
        return;
    if (onMessageThread())
        follow();
    else
        swapWithoutWaiting(); // a host's automation, which goes on to set the new slot's knobs
}

} // namespace presets

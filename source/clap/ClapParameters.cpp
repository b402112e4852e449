/*
 * Carries parameter values between a CLAP host and the JUCE parameters in both directions, through
 * atomics kept per parameter. A host value goes straight into the parameter and its raw reading
 * and raises a flag in fromHost; settleHostChanges later spreads it to the tree and the listeners.
 * A change made in the plug-in arrives through the listener callbacks, leaves bits in toHost and a
 * number in valueForHost, and writeToHost turns these into events. The settlingOn mark keeps the
 * first path from feeding the second. Queries and texts use the same entries, fixed at
 * construction, with the bypass last.
 */
#include "clap/ClapParameters.h"

#include <cmath>
#include <cstring>

namespace clap_shell
{

namespace
{

// Texts longer than the buffer are cut to size - 1 bytes. strncpy writes no end mark when the text
// fills its share, hence the explicit zero.
void copyText (const juce::String& text, char* into, size_t size) noexcept
{
    if (size == 0)
        return;
    std::strncpy (into, text.toRawUTF8(), size - 1);
    into[size - 1] = 0;
}

// Lets fromText refuse a knob text without a number in it, such as "abc".
bool hasDigit (const juce::String& text) noexcept { return text.containsAnyOf ("0123456789"); }
} // namespace

clap_id ParameterBridge::idFor (const char* parameterId) noexcept
{
    // FNV-1a's 32-bit start value; the multiplier below is its prime. The product wraps at 32 bits
    // by design. Changing either number, or a parameter's ID text, changes the id by which a
    // host's saved automation finds the parameter.
    uint32_t hash = 2166136261u;
    for (auto* c = parameterId; *c != 0; ++c)
        hash = (hash ^ (uint8_t) *c) * 16777619u;
    // CLAP_INVALID_ID is all ones; no ID of ours hashes to it (ClapHostTest checks every id).
    return hash;
}

ParameterBridge::ParameterBridge (juce::AudioProcessorValueTreeState& t, std::function<void()> editorChanged)
    : tree (t), onEditorChange (std::move (editorChanged))
{
    for (size_t i = 0; i < params::count; ++i)
    {
        const auto& spec = params::table()[i];
        auto& e = entries[i];
        e.id = idFor (spec.id);
        e.spec = &spec;
        e.parameter = tree.getParameter (spec.id);
        e.raw = tree.getRawParameterValue (spec.id);
        // Table row, entry and framework index must be the same number: the listener callbacks use
        // the parameter index directly as an index into entries.
        jassert (e.parameter != nullptr && e.raw != nullptr && e.parameter->getParameterIndex() == (int) i);
        e.parameter->addListener (this);
    }
    // The last entry keeps its null spec and parameter, and these nulls are how the other methods
    // recognise the bypass.
    entries.back().id = idFor (bypassId);
}

ParameterBridge::~ParameterBridge()
{
    for (auto& e : entries)
        if (e.parameter != nullptr)
            e.parameter->removeListener (this);
}

// The result points into entries, so a caller can get the index back by subtracting the array's
// start, as applyFromHost does.
const ParameterBridge::Entry* ParameterBridge::find (clap_id id) const noexcept
{
    for (const auto& e : entries)
        if (e.id == id)
            return &e;
    return nullptr;
}

bool ParameterBridge::info (uint32_t index, clap_param_info_t& out) const noexcept
{
    if (index >= entries.size())
        return false;
    const auto& e = entries[index];
    // Clears what is not set below, such as the module path, which stays an empty text.
    std::memset (&out, 0, sizeof (out));
    out.id = e.id;
    // No shortcut pointer is offered to the host: events are matched by their id.
    out.cookie = nullptr;
    if (e.spec == nullptr)
    {
        out.flags = CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_AUTOMATABLE;
        copyText ("Bypass", out.name, sizeof (out.name));
        out.min_value = 0.0;
        out.max_value = 1.0;
        out.default_value = 0.0;
        return true;
    }
    out.flags = CLAP_PARAM_IS_AUTOMATABLE;
    // Choices and toggles take whole steps; only knobs are continuous.
    if (e.spec->kind != params::Kind::knob)
        out.flags |= CLAP_PARAM_IS_STEPPED;
    copyText (e.spec->name, out.name, sizeof (out.name));
    out.min_value = e.spec->minimum;
    out.max_value = e.spec->maximum;
    out.default_value = e.spec->defaultValue;
    return true;
}

bool ParameterBridge::value (clap_id id, double& out) const noexcept
{
    const auto* e = find (id);
    if (e == nullptr)
        return false;
    // The framework holds values as 0..1, the host wants the parameter's own units. The bypass is
    // kept as the host sent it.
    out = e->parameter != nullptr ? (double) e->parameter->convertFrom0to1 (e->parameter->getValue())
                                  : bypass.load (std::memory_order_relaxed);
    return true;
}

bool ParameterBridge::toText (clap_id id, double plain, char* text, uint32_t size) const noexcept
{
    const auto* e = find (id);
    if (e == nullptr || text == nullptr || ! std::isfinite (plain))
        return false;
    if (e->parameter == nullptr)
    {
        // The same threshold as bypassed(), so the text agrees with what is heard: 0.5 is "On",
        // 0.49 is "Off".
        copyText (plain >= 0.5 ? "On" : "Off", text, size);
        return true;
    }
    // The texts the editor and the other formats show: "3.0", "100%", "-6.0 dB", "Pentode", "On".
    copyText (e->parameter->getText (e->parameter->convertTo0to1 ((float) plain), (int) size), text, size);
    return true;
}

bool ParameterBridge::fromText (clap_id id, const char* text, double& out) const noexcept
{
    const auto* e = find (id);
    if (e == nullptr || text == nullptr)
        return false;
    const auto typed = juce::String (juce::CharPointer_UTF8 (text)).trim();
    // The bypass, which has no spec, is read as a toggle. That branch returns in each case, so the
    // code after it can use e->parameter without a test.
    const auto kind = e->spec != nullptr ? e->spec->kind : params::Kind::toggle;

    if (kind == params::Kind::choice)
    {
        // A choice by its name (as shown) or its index.
        const auto& choices = e->spec->choices;
        for (size_t i = 0; i < choices.count; ++i)
            if (typed.equalsIgnoreCase (choices.first[i].name))
                return out = (double) i, true;
        // Digits only, which rules out "-1" and "1.5"; an empty text passes containsOnly and needs
        // its own test. With three choices "2" gives 2.0 and "3" is refused.
        if (! typed.containsOnly ("0123456789") || typed.isEmpty() || typed.getIntValue() >= (int) choices.count)
            return false;
        out = typed.getIntValue();
        return true;
    }
    if (kind == params::Kind::toggle)
    {
        for (const auto* word : { "on", "1", "true", "yes" })
            if (typed.equalsIgnoreCase (word))
                return out = 1.0, true;
        for (const auto* word : { "off", "0", "false", "no" })
            if (typed.equalsIgnoreCase (word))
                return out = 0.0, true;
        return false;
    }
    if (! hasDigit (typed))
        return false;
    // The framework's parser answers in 0..1, so the result is turned back into plain units.
    const float normalised = e->parameter->getValueForText (typed);
    out = e->parameter->convertFrom0to1 (normalised);
    return std::isfinite (out);
}

void ParameterBridge::applyFromHost (const clap_event_param_value_t& event) noexcept
{
    const auto* e = find (event.param_id);
    if (e == nullptr || ! std::isfinite (event.value))
        return;
    if (e->parameter == nullptr)
    {
        // No fromHost flag here: the bypass is in no tree and has no listeners to tell.
        bypass.store (event.value, std::memory_order_relaxed);
        return;
    }
    // The parameter's own value and the reading the processor takes are both atomics: the
    // value is in effect from this sample on, without the listeners' locks. Those are told
    // from the message thread.
    auto& p = *e->parameter;
    // Out of range values are held at the nearest end: with Drive's 0..10, an event of 12 sets 10.
    const double plain = juce::jlimit ((double) e->spec->minimum, (double) e->spec->maximum, event.value);
    p.setValue (p.convertTo0to1 ((float) plain));
    // Read back from the parameter, so that the processor's reading and the parameter hold the
    // same number after the conversion.
    e->raw->store (p.convertFrom0to1 (p.getValue()), std::memory_order_relaxed);
    // Release here pairs with acquire in settleHostChanges: whoever sees the flag also sees the
    // value stored before it.
    fromHost[(size_t) (e - entries.data())].store (true, std::memory_order_release);
}

void ParameterBridge::settleHostChanges()
{
    for (size_t i = 0; i < params::count; ++i)
    {
        // The flag is cleared before the value is read, so a host value arriving meanwhile raises
        // it again and is settled next time. Several values between two calls become one, the
        // latest.
        if (! fromHost[i].exchange (false, std::memory_order_acquire))
            continue;
        auto& e = entries[i];
        // The tree's copy is what a session saves. The framework's parameter adapter already
        // holds the value (applyFromHost wrote it), so it takes this as no change.
        auto child = tree.state.getChildWithProperty ("id", juce::String (e.spec->id));
        if (child.isValid())
            child.setProperty ("value", e.raw->load (std::memory_order_relaxed), nullptr);
        // The listeners are called on this thread before the call returns, this bridge among them.
        // The mark makes parameterValueChanged drop that echo, while a change coming from another
        // thread at the same moment still passes. A default id matches no running thread.
        settlingOn.store (std::this_thread::get_id(), std::memory_order_relaxed);
        e.parameter->sendValueChangedMessageToListeners (e.parameter->getValue());
        settlingOn.store ({}, std::memory_order_relaxed);
    }
}

void ParameterBridge::parameterValueChanged (int index, float normalised)
{
    if (std::this_thread::get_id() == settlingOn.load (std::memory_order_relaxed) || index < 0
        || index >= (int) params::count)
        return;
    auto& p = *entries[(size_t) index].parameter;
    // The value is stored before its bit is set in editedInPlugin, so that writeToHost does not
    // meet the bit with an older number.
    valueForHost[(size_t) index].store ((double) p.convertFrom0to1 (normalised), std::memory_order_relaxed);
    editedInPlugin (index, newValue);
}

void ParameterBridge::parameterGestureChanged (int index, bool starting)
{
    if (index >= 0 && index < (int) params::count)
        editedInPlugin (index, starting ? beginGesture : endGesture);
}

void ParameterBridge::editedInPlugin (int index, int what) noexcept
{
    // Bits add up until the next write: a whole short drag becomes 1 + 2 + 4 = 7.
    toHost[(size_t) index].fetch_or (what, std::memory_order_release);
    // On the audio thread no flush is asked for, because the running block ends with writeToHost.
    if (onEditorChange && std::this_thread::get_id() != audioThread.load (std::memory_order_relaxed))
        onEditorChange();
}

bool ParameterBridge::hasEditsForHost() const noexcept
{
    // Only looks: the bits stay for writeToHost to take.
    for (const auto& pending : toHost)
        if (pending.load (std::memory_order_relaxed) != 0)
            return true;
    return false;
}

void ParameterBridge::writeToHost (const clap_output_events_t& out, uint32_t time) noexcept
{
    for (size_t i = 0; i < params::count; ++i)
    {
        // Takes all bits and leaves zero in one step, so edits made while the events are being
        // sent gather for the next call.
        const int what = toHost[i].exchange (0, std::memory_order_acquire);
        if (what == 0)
            continue;

        auto gesture = [&] (uint16_t type)
        {
            clap_event_param_gesture_t g {};
            g.header = { sizeof (g), time, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
            g.param_id = entries[i].id;
            return out.try_push (&out, &g.header);
        };
        int left = what;
        // A whole drag, 7, goes 7, 6, 4, 0 as begin, value and end are accepted. If begin is
        // refused, its bit stays set, the two tests below fail, and 7 goes back whole: the host
        // gets no value or end ahead of its begin.
        if ((left & beginGesture) != 0 && gesture (CLAP_EVENT_PARAM_GESTURE_BEGIN))
            left &= ~beginGesture;
        if ((left & (beginGesture | newValue)) == newValue)
        {
            clap_event_param_value_t v {};
            v.header = { sizeof (v), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
            v.param_id = entries[i].id;
            // Minus one in these four fields means that the value is for the whole parameter, not
            // for one note, port, channel or key.
            v.note_id = -1;
            v.port_index = -1;
            v.channel = -1;
            v.key = -1;
            v.value = valueForHost[i].load (std::memory_order_relaxed);
            if (out.try_push (&out, &v.header))
                left &= ~newValue;
        }
        if (left == endGesture && gesture (CLAP_EVENT_PARAM_GESTURE_END))
            left = 0;
        if (left != 0)
        {
            // The host's queue is full: what was not sent waits for the next call, in order.
            toHost[i].fetch_or (left, std::memory_order_release);
            // The parameters after this one keep their bits untouched and wait as well.
            return;
        }
    }
}

} // namespace clap_shell

#pragma once

#include "dsp/Choices.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

/** Switch parameters count as on above one half. */
inline bool switchIsOn (float rawValue) noexcept { return rawValue > 0.5f; }

/** The parameter table: the one place a parameter is described. One row per parameter, in
    host order (the ten of the first release, then those added later with a higher version
    hint): its position, ID (the name hosts, sessions and presets know it by), name, range,
    default, version hint and roles. The layout hosts see, the audio thread's reads, presets,
    the A/B slots, session restore and the renderer's listing all come from it. Adding a
    parameter is a position and a row here, and what the chain reads (ChainAdapter). */
namespace params
{

enum class Kind
{
    knob,
    choice,
    toggle
};

/** What a parameter is for beyond the sound, as columns of the table (flags, combined with |). */
enum Role : unsigned
{
    none = 0,
    setByPresets = 1u << 0,   // a preset sets it (or returns it to its default); else a load keeps it
    heldInSlot = 1u << 1,     // each A/B slot holds its own value
    ownedBySession = 1u << 2, // a session that does not name it opens with its default, not the
                              // instance's value (it came after sessions that could not name it)
};

constexpr unsigned operator| (Role a, Role b) noexcept { return (unsigned) a | (unsigned) b; }

/** Positions in the table (and in host order). */
enum Index : int
{
    drive,
    bias,
    mode,
    overdrive,
    filter,
    outLevel,
    mix,
    output,
    gainMatch,
    compare,
    quality,
    offlineHigh,
    ab,
    delta,
    count
};

struct Spec
{
    Index index;
    const char* id;
    const char* name;
    Kind kind;
    float minimum, maximum, interval, defaultValue;
    const char* label;
    sat::ChoiceList choices; // for Kind::choice
    int versionHint;
    unsigned roles;

    constexpr bool has (Role r) const noexcept { return (roles & (unsigned) r) != 0; }
};

/** The A/B settings slots' names (the "ab" parameter's choices). */
inline constexpr std::array<sat::ChoiceName, 2> slotNames { { { "A", "A" }, { "B", "B" } } };

inline constexpr std::array<Spec, count> rows { {
    { drive, "drive", "Drive", Kind::knob, 0.0f, 10.0f, 0.01f, 3.0f, "", {}, 1, setByPresets | heldInSlot },
    { bias, "bias", "Bias", Kind::knob, 0.0f, 10.0f, 0.01f, 5.0f, "", {}, 1, setByPresets | heldInSlot },
    { mode, "mode", "Mode", Kind::choice, 0.0f, 2.0f, 1.0f, 0.0f, "", sat::listOf (sat::modeNames), 1,
      setByPresets | heldInSlot },
    { overdrive, "overdrive", "Overdrive", Kind::toggle, 0.0f, 1.0f, 1.0f, 0.0f, "", {}, 1, setByPresets | heldInSlot },
    { filter, "filter", "Filter", Kind::toggle, 0.0f, 1.0f, 1.0f, 0.0f, "", {}, 1, setByPresets | heldInSlot },
    { outLevel,
      "out_level",
      "Output Valve",
      Kind::knob,
      0.0f,
      10.0f,
      0.01f,
      8.0f,
      "",
      {},
      1,
      setByPresets | heldInSlot },
    { mix, "mix", "Mix", Kind::knob, 0.0f, 100.0f, 0.1f, 100.0f, "%", {}, 1, setByPresets | heldInSlot },
    { output, "output", "Output", Kind::knob, -24.0f, 24.0f, 0.1f, 0.0f, "dB", {}, 1, setByPresets | heldInSlot },
    { gainMatch, "gain_match", "Gain Match", Kind::toggle, 0.0f, 1.0f, 1.0f, 0.0f, "", {}, 1, none },
    { compare, "compare", "Compare (Dry)", Kind::toggle, 0.0f, 1.0f, 1.0f, 0.0f, "", {}, 1, none },
    { quality, "quality", "Quality", Kind::choice, 0.0f, 2.0f, 1.0f, 1.0f, "", sat::listOf (sat::qualityNames), 2,
      heldInSlot },
    { offlineHigh, "offline_high", "Offline High", Kind::toggle, 0.0f, 1.0f, 1.0f, 0.0f, "", {}, 2, none },
    { ab, "ab", "A/B", Kind::choice, 0.0f, 1.0f, 1.0f, 0.0f, "", sat::listOf (slotNames), 3, ownedBySession },
    { delta, "delta", "Delta", Kind::toggle, 0.0f, 1.0f, 1.0f, 0.0f, "", {}, 3, ownedBySession },
} };

namespace detail
{
/** Every row sits at its own position (a row left out leaves a zero row behind), and only
    choices carry names. */
constexpr bool rowsAreInPlace() noexcept
{
    for (size_t i = 0; i < rows.size(); ++i)
        if ((size_t) rows[i].index != i || rows[i].id == nullptr
            || (rows[i].kind == Kind::choice) != (rows[i].choices.count > 0))
            return false;
    return true;
}
} // namespace detail

static_assert (detail::rowsAreInPlace(), "each row of params::rows must sit at the position it names");

inline const std::array<Spec, count>& table() noexcept { return rows; }

/** The ID of the parameter at a position. */
constexpr const char* idOf (Index i) noexcept { return rows[(size_t) i].id; }

/** Whether the parameter with this ID has a role (false for an unknown ID). */
bool hasRole (const juce::String& id, Role) noexcept;

/** The IDs of the parameters with a role, in table order. */
juce::StringArray idsWith (Role);

/** The row for an ID, or null. */
const Spec* find (const juce::String& id) noexcept;

/** Whether a value in the parameter's own units is one it can hold: finite, in range and, for
    a choice or a switch, a whole number. */
bool isAcceptable (const Spec&, double value) noexcept;

/** The parameters as the framework's layout, built from the table. */
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

/** After the tree was replaced: sets every parameter to exactly the value the tree holds.
    The framework's restore passes over a parameter whose value in its own units did not
    change, so a switch a host had left at a raw 0.13 ("off") would still report 0.13 to the
    host after the session or preset came back. Call where a restore may notify the host. */
void settleOnTreeValues (juce::AudioProcessorValueTreeState&);

/** The audio thread's view of the parameters: the raw-value atomics looked up once, read
    lock-free from any thread. */
class Reader
{
public:
    explicit Reader (juce::AudioProcessorValueTreeState&);

    /** A parameter's value in its own units, always finite and in range: a value outside
        the range (which only a broken host or state could leave) reads as the nearer end,
        and one that is not a number as the default. */
    float raw (Index i) const noexcept
    {
        const auto k = (size_t) i;
        const float v = values[k]->load (std::memory_order_relaxed);
        if (v >= lowest[k] && v <= highest[k])
            return v;
        return v > highest[k] ? highest[k] : (v < lowest[k] ? lowest[k] : defaults[k]);
    }

private:
    std::array<std::atomic<float>*, count> values {};
    std::array<float, count> lowest {}, highest {}, defaults {};
};

} // namespace params

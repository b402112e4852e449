#pragma once

#include "dsp/Choices.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

/** Parameter IDs: the names hosts, sessions and presets know the parameters by. */
namespace ids
{
inline constexpr const char* drive = "drive";
inline constexpr const char* bias = "bias";
inline constexpr const char* mode = "mode";
inline constexpr const char* overdrive = "overdrive";
inline constexpr const char* filter = "filter";
inline constexpr const char* outLevel = "out_level";
inline constexpr const char* mix = "mix";
inline constexpr const char* output = "output";
inline constexpr const char* gainMatch = "gain_match";
inline constexpr const char* compare = "compare";
inline constexpr const char* quality = "quality";
inline constexpr const char* offlineHigh = "offline_high";
inline constexpr const char* ab = "ab";
inline constexpr const char* delta = "delta";
} // namespace ids

/** Switch parameters count as on above one half. */
inline bool switchIsOn (float rawValue) noexcept { return rawValue > 0.5f; }

/** The parameter table: one row per parameter, in host order (the ten of the first release,
    then those added later with a higher version hint). The layout hosts see, the
    audio thread's reads, session restore and the renderer's listing all come from it. */
namespace params
{

enum class Kind
{
    knob,
    choice,
    toggle
};

struct Spec
{
    const char* id;
    const char* name;
    Kind kind;
    float minimum, maximum, interval, defaultValue;
    const char* label;
    sat::ChoiceList choices; // for Kind::choice
    int versionHint;
};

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

/** The A/B settings slots' names (the "ab" parameter's choices). */
inline constexpr std::array<sat::ChoiceName, 2> slotNames { { { "A", "A" }, { "B", "B" } } };

inline constexpr std::array<Spec, count> rows { {
    { ids::drive, "Drive", Kind::knob, 0.0f, 10.0f, 0.01f, 3.0f, "", {}, 1 },
    { ids::bias, "Bias", Kind::knob, 0.0f, 10.0f, 0.01f, 5.0f, "", {}, 1 },
    { ids::mode, "Mode", Kind::choice, 0.0f, 2.0f, 1.0f, 0.0f, "", sat::listOf (sat::modeNames), 1 },
    { ids::overdrive, "Overdrive", Kind::toggle, 0.0f, 1.0f, 1.0f, 0.0f, "", {}, 1 },
    { ids::filter, "Filter", Kind::toggle, 0.0f, 1.0f, 1.0f, 0.0f, "", {}, 1 },
    { ids::outLevel, "Output Valve", Kind::knob, 0.0f, 10.0f, 0.01f, 8.0f, "", {}, 1 },
    { ids::mix, "Mix", Kind::knob, 0.0f, 100.0f, 0.1f, 100.0f, "%", {}, 1 },
    { ids::output, "Output", Kind::knob, -24.0f, 24.0f, 0.1f, 0.0f, "dB", {}, 1 },
    { ids::gainMatch, "Gain Match", Kind::toggle, 0.0f, 1.0f, 1.0f, 0.0f, "", {}, 1 },
    { ids::compare, "Compare (Dry)", Kind::toggle, 0.0f, 1.0f, 1.0f, 0.0f, "", {}, 1 },
    { ids::quality, "Quality", Kind::choice, 0.0f, 2.0f, 1.0f, 1.0f, "", sat::listOf (sat::qualityNames), 2 },
    { ids::offlineHigh, "Offline High", Kind::toggle, 0.0f, 1.0f, 1.0f, 0.0f, "", {}, 2 },
    { ids::ab, "A/B", Kind::choice, 0.0f, 1.0f, 1.0f, 0.0f, "", sat::listOf (slotNames), 3 },
    { ids::delta, "Delta", Kind::toggle, 0.0f, 1.0f, 1.0f, 0.0f, "", {}, 3 },
} };

namespace detail
{
constexpr bool sameText (const char* a, const char* b) noexcept
{
    while (*a != 0 && *a == *b)
        ++a, ++b;
    return *a == *b;
}

struct NamedIndex
{
    Index index;
    const char* id;
};

/** Every position names the row of its ID, and only choices carry names. */
constexpr bool indicesMatchRows() noexcept
{
    constexpr NamedIndex named[] = { { drive, ids::drive },
                                     { bias, ids::bias },
                                     { mode, ids::mode },
                                     { overdrive, ids::overdrive },
                                     { filter, ids::filter },
                                     { outLevel, ids::outLevel },
                                     { mix, ids::mix },
                                     { output, ids::output },
                                     { gainMatch, ids::gainMatch },
                                     { compare, ids::compare },
                                     { quality, ids::quality },
                                     { offlineHigh, ids::offlineHigh },
                                     { ab, ids::ab },
                                     { delta, ids::delta } };
    if (std::size (named) != (size_t) count)
        return false;
    for (const auto& n : named)
        if (! sameText (rows[(size_t) n.index].id, n.id))
            return false;
    for (const auto& row : rows)
        if ((row.kind == Kind::choice) != (row.choices.count > 0))
            return false;
    return true;
}
} // namespace detail

static_assert (detail::indicesMatchRows(), "params::Index must name the rows in the table's order");

inline const std::array<Spec, count>& table() noexcept { return rows; }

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

#pragma once

#include "dsp/Valve.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <optional>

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
    std::initializer_list<const char*> choices; // for Kind::choice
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
    count
};

const std::array<Spec, count>& table() noexcept;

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

/** Strict decimal number: optional sign, digits with an optional point, an optional exponent,
    nothing else, at most 64 characters; no hex, no "nan" or "inf", no surrounding space
    besides what trim removes. The framework's own conversion accumulates exponents in an int
    (undefined behaviour on "1e99999999999"); outside text goes through this instead. */
std::optional<double> parseNumber (const juce::String& text) noexcept;

/** Strict integer in int's range (optional sign and decimal digits only). */
std::optional<int> parseInteger (const juce::String& text) noexcept;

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

    /** The six valve-shaping knobs as one record. The mode is truncated towards zero and
        clamped; anything not a number counts as Triode. */
    sat::Params valve() const noexcept;

private:
    std::array<std::atomic<float>*, count> values {};
    std::array<float, count> lowest {}, highest {}, defaults {};
};

} // namespace params

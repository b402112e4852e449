#pragma once

#include <array>
#include <cstddef>

namespace sat
{

/** The valve's transfer curve. */
enum class Mode
{
    triode,
    pentode,
    wild
};

/** How the valve stage is oversampled: Live 4x minimum-phase (IIR, a few samples of
    latency), Standard 4x linear-phase (FIR), High 8x linear-phase. */
enum class Quality
{
    live,
    standard,
    high
};

/** A choice's names, given here once: what hosts, presets and the renderer show and accept,
    and the panel's caption. */
struct ChoiceName
{
    const char* name;
    const char* caption;
};

using ChoiceNames = std::array<ChoiceName, 3>;

/** A choice parameter's names, whatever their number. */
struct ChoiceList
{
    const ChoiceName* first = nullptr;
    std::size_t count = 0;

    constexpr const ChoiceName* begin() const noexcept { return first; }
    constexpr const ChoiceName* end() const noexcept { return first + count; }
};

template <std::size_t n>
constexpr ChoiceList listOf (const std::array<ChoiceName, n>& names) noexcept
{
    return { names.data(), n };
}

inline constexpr ChoiceNames modeNames { { { "Triode", "TRIODE" }, { "Pentode", "PENTODE" }, { "Wild", "WILD" } } };
inline constexpr ChoiceNames qualityNames { { { "Live", "LIVE" }, { "Standard", "STD" }, { "High", "HIGH" } } };

/** A choice from its whole-number value, clamped to the list (a host or a session can send
    anything; what is not one of ours plays as the nearest end). */
template <typename Choice>
constexpr Choice choiceFrom (int value) noexcept
{
    return static_cast<Choice> (value < 0 ? 0 : (value > 2 ? 2 : value));
}

} // namespace sat

#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Number parsing for text from outside (sessions, preset files, the command line). */
namespace common
{

/** Strict decimal number: optional sign, digits with an optional point, an optional exponent,
    nothing else, at most 64 characters; no hex, no "nan" or "inf", no surrounding space
    besides what trim removes. The framework's own conversion accumulates exponents in an int
    (undefined behaviour on "1e99999999999"); outside text goes through this instead. */
std::optional<double> parseNumber (const juce::String& text) noexcept;

/** Strict integer in int's range (optional sign and decimal digits only). */
std::optional<int> parseInteger (const juce::String& text) noexcept;

} // namespace common

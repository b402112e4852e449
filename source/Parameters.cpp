/*
 * Builds the framework's parameters from the table and checks values that come in from outside.
 * createLayout makes one parameter per row, and Reader later looks up the same rows by ID, so it
 * needs a tree built from that layout. Number text passes through numberToken first, then
 * parseNumber or parseInteger converts it, while isAcceptable judges a number against a row's
 * limits. settleOnTreeValues brings the parameters back in line with the tree.
 */
#include "Parameters.h"

#include <charconv>
#include <cmath>

namespace params
{

namespace
{
using Attributes = juce::AudioParameterFloatAttributes;

juce::String oneDecimal (float value, int) { return juce::String (value, 1); }

// Whole values carry no decimals: 80 reads "80%", 12.5 reads "12.5%" and 12.34567 is rounded to
// "12.3457%".
juce::String percentText (float value, int)
{
    // Shortest general notation, at most six significant digits, then "%".
    return juce::String (juce::String::formatted ("%.6g", (double) value)) + "%";
}

juce::String decibelText (float value, int) { return juce::String (value, 1) + " dB"; }

using TextFunction = juce::String (*) (float, int);

// The unit label alone picks the format, so a row with a label other than "%" or "dB" shows one
// decimal and no unit in its text.
TextFunction textFunctionFor (const Spec& s)
{
    const auto label = juce::String (s.label);
    if (label == "%")
        return percentText;
    if (label == "dB")
        return decibelText;
    return oneDecimal;
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const Spec& s)
{
    const juce::ParameterID id { s.id, s.versionHint };
    switch (s.kind)
    {
        case Kind::choice:
        {
            juce::StringArray choices;
            for (const auto& c : *s.choices)
                choices.add (c.name);
            return std::make_unique<juce::AudioParameterChoice> (id, s.name, choices, (int) s.defaultValue);
        }
        case Kind::toggle:
            return std::make_unique<juce::AudioParameterBool> (id, s.name, s.defaultValue > 0.5f);
        // Knobs leave the switch for the float parameter built below it.
        case Kind::knob:
            break;
    }
    return std::make_unique<juce::AudioParameterFloat> (id, s.name, juce::NormalisableRange<float> (s.minimum, s.maximum, s.interval),
                                                        s.defaultValue,
                                                        Attributes().withLabel (s.label).withStringFromValueFunction (textFunctionFor (s)));
}
} // namespace

void settleOnTreeValues (juce::AudioProcessorValueTreeState& tree)
{
    for (auto* p : tree.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        // Parameters that are not ranged, or whose ID the tree does not know, have no stored value
        // to settle on and are skipped.
        const auto* stored = ranged != nullptr ? tree.getRawParameterValue (ranged->getParameterID()) : nullptr;
        if (stored == nullptr)
            continue;
        // The tree stores values in the parameter's own units, while getValue is normalised, so
        // convert before comparing. A switch stored as 0 converts to 0, which differs from a raw
        // 0.13 and is pushed to the host; an exact match sends no notification.
        const float exact = ranged->convertTo0to1 (stored->load());
        if (! juce::exactlyEqual (ranged->getValue(), exact))
            ranged->setValueNotifyingHost (exact);
    }
}

// Compares IDs by content and returns a pointer into the table itself, so there is nothing for the
// caller to free.
const Spec* find (const juce::String& id) noexcept
{
    for (const auto& s : table())
        if (id == s.id)
            return &s;
    return nullptr;
}

bool isAcceptable (const Spec& s, double value) noexcept
{
    // A choice or a switch between two of its values is no value of it: refused as the
    // renderer's --set refuses it, never rounded to one side.
    const bool whole = s.kind == Kind::knob || juce::exactlyEqual (value, std::floor (value));
    // Both ends of the range are allowed. For a choice running from 0 to 2, the values 0, 1 and 2
    // pass, while 1.5 and 3 are refused.
    return std::isfinite (value) && value >= (double) s.minimum && value <= (double) s.maximum && whole;
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& s : table())
        layout.add (makeParameter (s));
    return layout;
}

namespace
{
constexpr int longestNumber = 64;

/** The text as plain ASCII within the length limit, trimmed, or nothing. */
std::optional<std::string> numberToken (const juce::String& text)
{
    // The length is measured after trimming, so surrounding space does not count towards the 64
    // characters.
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || trimmed.length() > longestNumber)
        return std::nullopt;

    std::string token;
    for (auto c : trimmed)
    {
        // This must come before the cast to char, which would cut a wide character down to its low
        // byte: U+0131 would turn into the digit "1".
        if (c > 0x7f)
            return std::nullopt;
        token.push_back ((char) c);
    }
    return token;
}

/** Sign, digits with at most one point (at least one digit), optional exponent with digits. */
bool isPlainDecimal (const std::string& s) noexcept
{
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;

    int digits = 0;
    bool point = false;
    for (; i < s.size(); ++i)
    {
        if (s[i] >= '0' && s[i] <= '9')
            ++digits;
        else if (s[i] == '.' && ! point)
            point = true;
        else
            break;
    }
    // Digits may sit on either side of the point, so "5." and ".5" pass, while "." and "-" stop
    // here.
    if (digits == 0)
        return false;

    if (i < s.size() && (s[i] == 'e' || s[i] == 'E'))
    {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        int exponentDigits = 0;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
            ++exponentDigits;
        if (exponentDigits == 0)
            return false;
    }
    // Anything left over refuses the text: in "1.2.3" the scan stops at the second point, index 3
    // of 5.
    return i == s.size();
}
} // namespace

std::optional<double> parseNumber (const juce::String& text) noexcept
{
    // The grammar check has to precede from_chars, which by itself would accept "inf" and "nan".
    const auto token = numberToken (text);
    if (! token || ! isPlainDecimal (*token))
        return std::nullopt;

    // from_chars takes no leading '+'.
    const char* first = token->data() + ((*token)[0] == '+' ? 1 : 0);
    const char* last = token->data() + token->size();
    double value = 0.0;
    // Unlike strtod, from_chars ignores the locale, so the point is the decimal separator
    // everywhere. A number too large for a double, such as "1e999", comes back as an error and is
    // refused.
    const auto [end, error] = std::from_chars (first, last, value, std::chars_format::general);
    if (error != std::errc() || end != last || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

std::optional<int> parseInteger (const juce::String& text) noexcept
{
    const auto token = numberToken (text);
    if (! token)
        return std::nullopt;

    const char* first = token->data() + ((*token)[0] == '+' ? 1 : 0);
    const char* last = token->data() + token->size();
    if (first == last || (*first == '-' && first + 1 == last) || (*first == '+'))
        return std::nullopt;
    int value = 0;
    // Parsing stops at the first non-digit, so "12.5" yields 12 but ends short of last and is
    // refused. 2147483648 does not fit a 32-bit int and is reported as an error.
    const auto [end, error] = std::from_chars (first, last, value, 10);
    if (error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

//==============================================================================
Reader::Reader (juce::AudioProcessorValueTreeState& tree)
{
    // Slot i holds row i, which is what lets raw() index these arrays by Index. The limits are
    // copied so that a read needs no table lookup.
    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto& spec = table()[i];
        // The atomic belongs to the tree, so the tree must outlive this reader. An unknown ID
        // gives null, which raw() would dereference without a check.
        values[i] = tree.getRawParameterValue (spec.id);
        jassert (values[i] != nullptr);
        lowest[i] = spec.minimum;
        highest[i] = spec.maximum;
        defaults[i] = spec.defaultValue;
    }
}

} // namespace params

/*
 * Turns outside text into a number in two stages: the text is first reduced to a short ASCII
 * token, then converted by from_chars, which ignores the locale. Doubles pass a grammar check in
 * between, because from_chars alone would also take "inf" and "nan". Both parsers return a value
 * only when the conversion used the whole token, and nothing otherwise.
 */
#include "common/Numbers.h"

#include <charconv>
#include <cmath>

namespace common
{

namespace
{
constexpr int longestNumber = 64;

/** The text as plain ASCII within the length limit, trimmed, or nothing. */
std::optional<std::string> numberToken (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || trimmed.length() > longestNumber)
        return std::nullopt;

    std::string token;
    for (auto c : trimmed)
    {
        // Without this test the cast below could turn a foreign character into a digit: U+0131
        // would be cut to 0x31, which is '1'.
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

    // Digits on both sides of the point count together, so "5." and ".5" pass while "." fails. A
    // second point ends the loop and is then refused as leftover text.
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
        // Refuses "1e" and "1e+", whose exponent has no digits.
        if (exponentDigits == 0)
            return false;
    }
    return i == s.size();
}
} // namespace

std::optional<double> parseNumber (const juce::String& text) noexcept
{
    const auto token = numberToken (text);
    if (! token || ! isPlainDecimal (*token))
        return std::nullopt;

    // from_chars takes no leading '+'.
    const char* first = token->data() + ((*token)[0] == '+' ? 1 : 0);
    const char* last = token->data() + token->size();
    double value = 0.0;
    const auto [end, error] = std::from_chars (first, last, value, std::chars_format::general);
    // A value too large for a double, such as "1e999", comes back as a range error and gives
    // nothing.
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
    // A lone "+" leaves an empty range here, and a lone "-" a sign without digits.
    if (first == last || (*first == '-' && first + 1 == last) || (*first == '+'))
        return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars (first, last, value, 10);
    // "12.5" stops at the point, so end falls short of last; "2147483648" is a range error for a
    // 32-bit int.
    if (error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

} // namespace common

#include "common/SafeXml.h"

#include <cstring>

namespace common
{
bool isWellFormedUtf8 (const char* text, std::size_t length) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (text);
    for (std::size_t i = 0; i < length;)
    {
        const unsigned c = p[i];
        std::size_t extra = 0;
        unsigned low = 0x80, high = 0xbf; // allowed range of the first continuation byte
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        if (c >= 0xc2 && c <= 0xdf)
            extra = 1;
        else if (c >= 0xe0 && c <= 0xef)
        {
            extra = 2;
            // The narrowed second byte bars overlong forms and surrogates: E0 80 80 fails below
            // A0, and ED A0 80 (U+D800) fails above 9F.
            low = c == 0xe0 ? 0xa0 : 0x80;
            high = c == 0xed ? 0x9f : 0xbf;
        }
        else if (c >= 0xf0 && c <= 0xf4)
        {
            extra = 3;
            low = c == 0xf0 ? 0x90 : 0x80;
            high = c == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;

        // length - i includes the lead byte, so a three-byte sequence with two bytes left is
        // refused (2 >= 2).
        if (extra >= length - i)
            return false; // the sequence runs past the text
        if (p[i + 1] < low || p[i + 1] > high)
            return false;
        for (std::size_t k = 2; k <= extra; ++k)
            if ((p[i + k] & 0xc0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

namespace
{
/** Whether every '&' begins one of XML's own entities, whole: a named one of the five, or a
    character reference of 1 to 12 decimal or 1 to 8 hexadecimal digits, each ending in ';'. */
bool entitiesAreWhole (const juce::String& xml)
{
    for (auto p = xml.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (*p != '&')
            continue;
        auto q = p + 1;
        bool whole = false;
        for (auto* named : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            whole = whole || q.compareUpTo (juce::CharPointer_ASCII (named), (int) std::strlen (named)) == 0;
        if (! whole && *q == '#')
        {
            ++q;
            const bool hex = *q == 'x';
            if (hex)
                ++q;
            int digits = 0;
            while (hex ? juce::CharacterFunctions::getHexDigitValue (*q) >= 0 : (*q >= '0' && *q <= '9'))
                ++q, ++digits;
            whole = *q == ';' && digits >= 1 && digits <= (hex ? 8 : 12);
        }
        if (! whole)
            return false;
    }
    return true;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseXmlFromOutside (const juce::String& xml)
{
    const auto declarationEnd = xml.trimStart().startsWith ("<?") ? xml.indexOf ("?>") : 0;
    if (declarationEnd < 0 || xml.indexOf (declarationEnd, "<?") >= 0)
        return nullptr;
    // The framework's reader steps past the end of its text after a broken character
    // reference ("&#x" and no digits, at the end) and reads on beyond it; a document type can
    // define entities that expand to such text. Neither is in anything we write.
    if (xml.contains ("<!DOCTYPE") || ! entitiesAreWhole (xml))
        return nullptr;
    return juce::parseXML (xml);
}
} // namespace common

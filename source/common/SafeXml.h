#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace common
{
/** Whether `length` bytes are well-formed UTF-8 (RFC 3629): every sequence complete,
    continuation bytes 10xxxxxx, no overlong forms, no surrogates, nothing above U+10FFFF.
    The framework's own check stops at the first zero byte and so vouches for nothing after
    it, while its string and XML readers walk UTF-8 by lead bytes: text from outside (a host's
    state, a preset file) is checked here, over its whole length, before either sees it. */
bool isWellFormedUtf8 (const char* text, std::size_t length) noexcept;

/** The element tree of XML text from outside, or null when it is malformed, holds a
    processing instruction other than a leading declaration (the framework's reader never
    returns from one inside an element followed by text: it skips the instruction, then rolls
    back before it), a document type, or an '&' that does not begin a whole entity of XML's
    own (after a broken character reference the reader reads past the end of its text). Our
    files and states carry only the leading declaration and XML's own entities. */
std::unique_ptr<juce::XmlElement> parseXmlFromOutside (const juce::String& xml);
} // namespace common

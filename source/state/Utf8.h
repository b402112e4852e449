#pragma once

#include <cstddef>

namespace state
{
/** Whether `length` bytes are well-formed UTF-8 (RFC 3629): every sequence complete,
    continuation bytes 10xxxxxx, no overlong forms, no surrogates, nothing above U+10FFFF.
    The framework's own check stops at the first zero byte and so vouches for nothing after
    it, while its string and XML readers walk UTF-8 by lead bytes: text from outside (a host's
    state, a preset file) is checked here, over its whole length, before either sees it. */
bool isWellFormedUtf8 (const char* text, std::size_t length) noexcept;
} // namespace state

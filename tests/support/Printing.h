#pragma once

#include "dsp/Choices.h"

#include <ostream>

namespace sat
{
/** Choices print by name in failure messages. */
inline std::ostream& operator<< (std::ostream& out, Mode mode) { return out << modeNames[(size_t) mode].name; }
inline std::ostream& operator<< (std::ostream& out, Quality quality)
{
    return out << qualityNames[(size_t) quality].name;
}
} // namespace sat

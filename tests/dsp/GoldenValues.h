/*
 * Holds the knob settings and the sample positions for a table of recorded output. Row k of the
 * table belongs to case k, so reordering cases breaks the pairing.
 */
#pragma once

#include <iterator>

namespace golden
{
struct Case
{
    int mode;
    float drive, bias;
    bool overdrive, filter;
    float outLevel;
};

inline constexpr Case cases[] = {
    { 0, 3.0f, 5.0f, false, false, 8.0f }, { 0, 7.5f, 1.5f, false, true, 9.0f },  { 0, 5.0f, 9.0f, true, false, 6.0f },
    { 1, 3.0f, 5.0f, false, false, 8.0f }, { 1, 8.0f, 2.0f, true, true, 10.0f },  { 1, 6.0f, 8.0f, false, false, 8.5f },
    { 2, 3.0f, 5.0f, false, false, 8.0f }, { 2, 5.0f, 1.5f, false, false, 8.0f }, { 2, 10.0f, 8.0f, true, true, 10.0f },
};

inline constexpr int firstPoint = 300;
inline constexpr int pointStride = 1777;
// The last point is 300 + 28 * 1777 = 50056.
inline constexpr int pointsPerCase = 29;

inline constexpr float values[std::size (cases)][pointsPerCase] = {
#include "dsp/GoldenTable.inc"
};
} // namespace golden

#pragma once

#include <vector>

/** Signals and measurements shared by the tests; free of the framework, so the DSP tests that
    use them build for other processors too. */
namespace fixtures
{

std::vector<float> sine (double frequency, double sampleRate, int length, float amplitude = 1.0f);
std::vector<float> noise (int length, float amplitude, int seed = 1);

/** A logarithmic sweep from 40 Hz to 16 kHz over the length, at a peak amplitude. */
std::vector<float> logSweep (int length, double sampleRate, double amplitude);

float peak (const std::vector<float>& x, int from = 0);
float rms (const std::vector<float>& x, int from = 0);

/** Level of harmonic k of a steady tone at `fundamental`, relative to full scale, in dB,
    measured over whole periods from `from` on. */
double harmonicDb (const std::vector<float>& x, double fundamental, double sampleRate, int k, int from = 0);

} // namespace fixtures

#pragma once

#include "PluginProcessor.h"

#include <vector>

/** Signals and measurements shared by the tests. */
namespace fixtures
{

std::vector<float> sine (double frequency, double sampleRate, int length, float amplitude = 1.0f);
std::vector<float> noise (int length, float amplitude, int seed = 1);

float peak (const std::vector<float>& x, int from = 0);
float rms (const std::vector<float>& x, int from = 0);

/** Level of harmonic k of a steady tone at `fundamental`, relative to full scale, in dB,
    measured over whole periods from `from` on. */
double harmonicDb (const std::vector<float>& x, double fundamental, double sampleRate, int k, int from = 0);

/** A session-state blob in the framework's XML-in-binary layout around any text (which need
    not be valid XML), as a host hands it back. */
juce::MemoryBlock stateBlob (const std::string& text);

/** Sets a parameter, in its own units, as a host would. */
void setParam (SatProcessor& p, const juce::String& id, float value);

/** Renders channels through the processor in blocks of `blockSize` (last block shorter), as a
    host does. The processor must already be prepared and have the matching layout. */
std::vector<std::vector<float>> render (SatProcessor& p, std::vector<std::vector<float>> channels, int blockSize);

/** A prepared processor with the given layout (inputs, outputs: 1 or 2). */
std::unique_ptr<SatProcessor> makeProcessor (double sampleRate, int blockSize, int inputs = 2, int outputs = 2);

} // namespace fixtures

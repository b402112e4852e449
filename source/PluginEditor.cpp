#include "PluginEditor.h"
#include "PluginProcessor.h"

SatEditor::SatEditor (SatProcessor& p) : juce::GenericAudioProcessorEditor (p) {}

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce; // message manager for parameters, trees and components

    // A private configuration folder for the run: tests save presets and settings, and must
    // neither read nor change the user's own.
    const auto config = juce::File::createTempFile ("-norva-test-config");
    config.createDirectory();
    setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);

    const int result = RUN_ALL_TESTS();
    config.deleteRecursively();
    return result;
}

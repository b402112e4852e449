#include <juce_events/juce_events.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace
{
std::atomic<bool> testsRunning { false };

/** Builds with assertions compiled in (JUCE_LOG_ASSERTIONS) send the framework's and our own
    assertion messages here: each one fails the test that hit it, and one after the tests (the
    leak detector reports when the program ends) fails the run. */
class FailOnAssertion final : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        std::cerr << message << std::endl;
        if (! message.startsWith ("JUCE Assertion failure"))
            return;
        if (testsRunning.load())
            ADD_FAILURE() << message;
        else
            std::_Exit (3);
    }
};
} // namespace

#if JUCE_LOG_ASSERTIONS
TEST (TestRunner, AFailedAssertionFailsTheTestThatHitIt)
{
    EXPECT_NONFATAL_FAILURE (jassertfalse, "JUCE Assertion failure");
}
#endif

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // Never deleted: the leak detector's report comes after main has returned.
    juce::Logger::setCurrentLogger (new FailOnAssertion());
    juce::ScopedJuceInitialiser_GUI juce; // message manager for parameters, trees and components

    // A private configuration folder for the run: tests save presets and settings, and must
    // neither read nor change the user's own.
    const auto config = juce::File::createTempFile ("-norva-test-config");
    config.createDirectory();
    setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);

    testsRunning = true;
    const int result = RUN_ALL_TESTS();
    testsRunning = false;
    config.deleteRecursively();
    return result;
}

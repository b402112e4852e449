#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <mutex>

/** Text from outside (names, paths) as it may reach a terminal: every control character
    (C0, DEL, C1) written as \xNN, so a name cannot move the cursor, retitle the window or
    split a line. */
juce::String printable (const juce::String& text);

/** The summary on stdout, warnings and errors on stderr, and on a terminal one progress bar on
    stderr that stays below the summary lines while the console lives. Every line goes through
    printable(). Any thread may call it. */
class Console
{
public:
    /** The bar is drawn only when stderr is a terminal. The summary goes to stderr too when
        stdout carries the audio. */
    explicit Console (bool summaryToStderr = false);
    ~Console();

    void line (const juce::String& text);
    void warning (const juce::String& text) { message ("warning", text); }
    void error (const juce::String& text) { message ("error", text); }

    /** Shows the bar at `fraction` (0 to 1), with a note after it. */
    void progress (double fraction, const juce::String& note = {});

private:
    void message (const char* kind, const juce::String& text);
    void hideBar();
    void drawBar();

    std::mutex lock;
    const bool terminal;
    FILE* const summary;
    bool barShown = false;
    int shownPercent = -1;
    juce::String shownNote;
};

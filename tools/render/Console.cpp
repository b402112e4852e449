/*
 * Lets text lines and a progress bar share a terminal. line and message hold the mutex while they
 * wipe the bar, print, and draw it again below; progress stores the new state and redraws only if
 * something visible changed.
 */
#include "Console.h"

#include <unistd.h>

Console::Console (bool summaryToStderr)
    : terminal (isatty (fileno (stderr)) != 0), summary (summaryToStderr ? stderr : stdout)
{
}

juce::String printable (const juce::String& text)
{
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8());
    for (auto c : text)
    {
        // Escape becomes \x1b and a newline \x0a; the padding keeps two digits for small codes.
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
            result << "\\x" << juce::String::toHexString ((int) c).paddedLeft ('0', 2);
        else
            result << juce::String::charToString (c);
    }
    return result;
}

Console::~Console()
{
    // The summary's last line is the last thing on screen: the bar goes.
    hideBar();
    std::fflush (stderr);
}

void Console::line (const juce::String& text)
{
    const std::scoped_lock hold (lock);
    hideBar();
    std::fprintf (summary, "%s\n", printable (text).toRawUTF8());
    std::fflush (summary);
    drawBar();
}

void Console::message (const char* kind, const juce::String& text)
{
    const std::scoped_lock hold (lock);
    hideBar();
    std::fprintf (stderr, "norva-render: %s: %s\n", kind, printable (text).toRawUTF8());
    drawBar();
}

void Console::progress (double fraction, const juce::String& note)
{
    if (! terminal)
        return;

    const std::scoped_lock hold (lock);
    // Clamped because drawBar derives two string lengths from it, and neither may go negative.
    const int percent = juce::jlimit (0, 100, (int) (fraction * 100.0));
    if (barShown && percent == shownPercent && note == shownNote)
        return;
    shownPercent = percent;
    shownNote = note;
    barShown = true;
    drawBar();
}

void Console::hideBar()
{
    // Returns to the first column and erases to the end of the line. `barShown` stays set, so the
    // next drawBar restores the bar.
    if (barShown)
        std::fprintf (stderr, "\r\033[K");
}

void Console::drawBar()
{
    if (! barShown)
        return;
    // At 37 percent this gives 14 filled cells and 26 dots.
    const int width = 40, filled = shownPercent * width / 100;
    std::fprintf (stderr, "\r[%s%s] %3d%%%s%s", std::string ((size_t) filled, '#').c_str(),
                  std::string ((size_t) (width - filled), '.').c_str(), shownPercent, shownNote.isEmpty() ? "" : "  ",
                  printable (shownNote).toRawUTF8());
    std::fflush (stderr);
}

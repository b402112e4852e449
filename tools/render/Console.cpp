#include "Console.h"

#include <unistd.h>

Console::Console (bool summaryToStderr)
    : terminal (isatty (fileno (stderr)) != 0), summary (summaryToStderr ? stderr : stdout)
{
}

Console::~Console()
{
    // The finished bar stays on screen, on a line of its own.
    if (barShown)
        std::fprintf (stderr, "\n");
}

void Console::line (const juce::String& text)
{
    const std::scoped_lock hold (lock);
    hideBar();
    std::fprintf (summary, "%s\n", text.toRawUTF8());
    std::fflush (summary);
    drawBar();
}

void Console::message (const char* kind, const juce::String& text)
{
    const std::scoped_lock hold (lock);
    hideBar();
    std::fprintf (stderr, "norva-render: %s: %s\n", kind, text.toRawUTF8());
    drawBar();
}

void Console::progress (double fraction, const juce::String& note)
{
    if (! terminal)
        return;

    const std::scoped_lock hold (lock);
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
    if (barShown)
        std::fprintf (stderr, "\r\033[K");
}

void Console::drawBar()
{
    if (! barShown)
        return;
    const int width = 40, filled = shownPercent * width / 100;
    std::fprintf (stderr, "\r[%s%s] %3d%%%s%s", std::string ((size_t) filled, '#').c_str(),
                  std::string ((size_t) (width - filled), '.').c_str(), shownPercent, shownNote.isEmpty() ? "" : "  ",
                  shownNote.toRawUTF8());
    std::fflush (stderr);
}

#pragma once

/** Ctrl-C (SIGINT), SIGTERM and SIGHUP stop the renderer cleanly instead of killing it: the
    handler only records the signal, each render gives up at its next block, every temporary
    file is removed by its owner as the renderer unwinds, destinations are left as they were,
    and main says so in one line and exits with 128 + the signal's number. */
namespace stopSignals
{
/** Installs the handlers; call once, first thing in main. */
void install();

/** The signal that asked the renderer to stop, or 0. */
int received() noexcept;

/** The signal's name ("SIGINT"). */
const char* name (int signal) noexcept;
} // namespace stopSignals

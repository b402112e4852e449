/*
 * Keeps the first stop request in one atomic that the handler sets and the renderer polls.
 */
#include "StopSignals.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace stopSignals
{
namespace
{
std::atomic<int> stopSignal { 0 };
static_assert (std::atomic<int>::is_always_lock_free, "written from a signal handler");
} // namespace

// A signal handler has C linkage; static keeps it to this file.
extern "C"
{
    // Swaps only from 0, so the first signal stays: SIGINT followed by SIGTERM still reports
    // SIGINT.
    static void recordStop (int signal)
    {
        int none = 0;
        stopSignal.compare_exchange_strong (none, signal);
    }
}

void install()
{
    // Zeroed flags leave out SA_RESTART, so a blocking system call may return early with EINTR.
    struct sigaction action = {};
    action.sa_handler = recordStop;
    sigemptyset (&action.sa_mask);
    for (int signal : { SIGINT, SIGTERM, SIGHUP })
        sigaction (signal, &action, nullptr);
}

int received() noexcept { return stopSignal.load(); }

const char* name (int signal) noexcept
{
    switch (signal)
    {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}
} // namespace stopSignals

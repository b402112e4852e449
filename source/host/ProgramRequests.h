#pragma once

namespace host
{

/** Whether a program the host asks for is loaded. Hosts set the program they saved after
    restoring a session (Ardour 7, and the framework's own VST3 host, in that order); when it is
    already the current one the restored edits stay, since loading it again would throw them
    away. */
constexpr bool loadsProgram (int requested, int current) noexcept { return requested != current; }

} // namespace host

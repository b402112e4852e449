// The CLAP's entry point: the one symbol the .clap exports, and the factory of its one plug-in.

#include "clap/ClapPlugin.h"

#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <cstring>

namespace
{
// The plug-in count, the descriptor by index and the maker, in the order the CLAP struct wants.
const clap_plugin_factory_t factory {
    [] (const clap_plugin_factory_t*) -> uint32_t { return 1; },
    [] (const clap_plugin_factory_t*, uint32_t index) -> const clap_plugin_descriptor_t*
    { return index == 0 ? &clap_shell::descriptor() : nullptr; },
    [] (const clap_plugin_factory_t*, const clap_host_t* host, const char* id) -> const clap_plugin_t*
    {
        // The id must match exactly, and the host's CLAP version must be compatible, before an
        // instance is made.
        if (host == nullptr || id == nullptr || std::strcmp (id, clap_shell::descriptor().id) != 0
            || ! clap_version_is_compatible (host->clap_version))
            return nullptr;
        return clap_shell::createPlugin (host);
    },
};
} // namespace

// Loading and unloading need no work here; a factory id other than the plug-in factory's gets
// null.
extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry {
    CLAP_VERSION_INIT,
    [] (const char*) { return true; },
    []() {},
    [] (const char* id) -> const void*
    { return id != nullptr && std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr; },
};

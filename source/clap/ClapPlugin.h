#pragma once

#include <clap/host.h>
#include <clap/plugin.h>

namespace clap_shell
{

/** The plug-in's description for hosts: id, name, vendor, the version, its features. */
const clap_plugin_descriptor_t& descriptor() noexcept;

/** A new instance of the plug-in for a host (main thread); the host calls init, and destroy to
    delete it. */
const clap_plugin_t* createPlugin (const clap_host_t*);

} // namespace clap_shell

#pragma once

#include "Options.h"

/** Renders every input of `options` to its output folder, `options.jobs` files at a time, each
    with a processor of its own; prints a line per file and a total. Returns the exit status:
    0 when every file was rendered, 1 otherwise. */
int renderBatch (const Options& options);

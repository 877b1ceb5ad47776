// What quarrion-render does: list the plug-in, render a file, make the demo.
#pragma once

#include <cstdio>

#include "framework/errors/error.h"
#include "render/options.h"

namespace quarrion::render {

// Prints the factory, the class, the buses, every parameter and the programs.
tessel::Result<void> List(const Options& options, std::FILE* out);

// Renders options.input into options.output and/or the plot.
tessel::Result<void> Render(const Options& options);

// Writes in.wav, out.wav and spectrum.png into options.demoDir and says where.
tessel::Result<void> Demo(const Options& options, std::FILE* out);

// Set by SIGINT and SIGTERM; a render stops at the next block and removes
// what it had written.
void RequestStop();

}  // namespace quarrion::render

// What quarrion-render does: list the plug-in, render a file, make the demo.
#pragma once

#include <cstdio>
#include <string>

#include "framework/errors/error.h"
#include "render/options.h"

namespace quarrion::render {

// Prints the factory, the class, the buses, every parameter and the programs.
tessel::Result<void> List(const Options& options, std::FILE* out);

// Renders options.input into options.output and/or the plot.
tessel::Result<void> Render(const Options& options);

// Writes in.wav, out.wav and spectrum.png into options.demoDir and says where.
tessel::Result<void> Demo(const Options& options, std::FILE* out);

// Mistakes on the command line that only the loaded plug-in shows (an
// unknown parameter or program, a value it refuses) wrap this error; the
// command exits with 2 for them, as for the other usage errors.
const tessel::Error& ErrUsage();
tessel::Error UsageError(std::string message);

// Set by SIGINT and SIGTERM; a render stops at the next block and removes
// what it had written.
void RequestStop();

}  // namespace quarrion::render

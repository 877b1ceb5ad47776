// One snapshot: the bundle's editor opened in a window of the tool's own, as
// a host opens it, run for a few ticks, read back and written as a PNG.
#pragma once

#include "framework/errors/error.h"
#include "snapshot/options.h"

namespace quarrion::snapshot {

tessel::Result<void> Run(const Options& options);

}  // namespace quarrion::snapshot

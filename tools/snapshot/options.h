// The command line of quarrion-snapshot.
#pragma once

#include <optional>
#include <string>

#include "framework/errors/error.h"

namespace quarrion::snapshot {

struct Options {
  bool help = false;
  std::string bundle;
  std::string output;
  // The content scale factor handed to the view; none leaves the view as it
  // opens (and the window at its size).
  std::optional<double> scale;
  // Run-loop ticks between attaching the view and reading the window back.
  int ticks = 5;
};

inline constexpr double kMaxScale = 16;
inline constexpr int kMaxTicks = 10000;

// Parses argv; errors are usage errors.
tessel::Result<Options> ParseOptions(int argc, const char* const* argv);

// The --help text.
const char* Usage();

}  // namespace quarrion::snapshot

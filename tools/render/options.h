// The command line of quarrion-render.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/errors/error.h"

namespace quarrion::render {

struct Setting {
  std::string parameter;  // an ID or a title
  std::string text;       // parsed by the plug-in
};

struct Options {
  enum class Mode { Render, List, Demo, Help };
  Mode mode = Mode::Render;
  std::string bundle;  // empty: the installed one (host::FindInstalledBundle)
  std::optional<std::string> program;
  std::vector<Setting> settings;
  int32_t block = 512;
  std::string plot;
  std::string input;
  std::string output;
  std::string demoDir;
  bool floatSamples = false;  // --float: write 32-bit floating-point samples
};

inline constexpr int32_t kMaxBlock = 65536;

// Parses argv; errors are usage errors.
tessel::Result<Options> ParseOptions(int argc, const char* const* argv);

// The --help text.
const char* Usage();

}  // namespace quarrion::render

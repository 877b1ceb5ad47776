// moduleinfo.json: the description of a bundle that hosts read to list its
// classes without loading it. Written from what the loaded module reports.
#pragma once

#include <string>

#include "framework/errors/error.h"
#include "host/module.h"

namespace quarrion::moduleinfo {

// Values the plain IPluginFactory does not report; a module offering
// IPluginFactory2 reports its own and these are not used.
struct Fallback {
  std::string version;        // module and class version
  std::string subCategories;  // joined by "|"
};

// The JSON text for the loaded module.
tessel::Result<std::string> Describe(const host::Module& module, const Fallback& fallback);

// A JSON string literal with the escapes JSON requires.
std::string JsonString(const std::string& s);

}  // namespace quarrion::moduleinfo

// The plug-in classes a module serves to CLAP hosts, each with the
// descriptor the factory hands out. The module's load-time initialisation
// calls Serve once, before the loader returns, so the factory finds
// everything ready when the host calls clap_entry.init.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "clap/core.h"
#include "framework/plugin/plugin.h"
#include "internal/product/product.h"

namespace tessel::clap {

struct ServedClass {
  std::shared_ptr<const plugin::Plugin> plugin;
  plugin::Info info;
  std::string url;
  std::vector<std::string> features;
  // Points into the strings above; the record lives as long as they do.
  std::vector<const char*> featureList;
  ::clap::plugin_descriptor descriptor{};
};

// The CLAP features of a class: its main category and sub-categories from
// the "Fx|Dynamics" category text, and the channel layout of its main
// buses ("stereo", "mono"), without repeats.
std::vector<std::string> FeaturesOf(const plugin::Info& info, int32_t mainChannels);

// Makes the product's classes the module's CLAP plug-ins. Called once, at
// load.
void Serve(const product::Product& product);

// The served classes, in order (stable addresses until the next Serve).
const std::vector<std::unique_ptr<ServedClass>>& Served();

}  // namespace tessel::clap

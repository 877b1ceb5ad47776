// The plug-in classes a module serves to LV2 hosts, with their URIs. The
// module's load-time initialisation calls Serve once, before the loader
// returns, so lv2_descriptor and lv2ui_descriptor find everything ready.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/plugin/plugin.h"
#include "internal/product/product.h"

namespace tessel::lv2 {

// The plug-in's URI: the vendor's address, "/lv2/", and the last part of
// the class's reverse-domain ID ("https://maranthe.com/lv2/quarrion").
// Hosts store it in sessions, so it follows the ID, which never changes.
std::string PluginURI(std::string_view vendorURL, std::string_view id);
// Its editor's URI ("<plugin>#ui") and a preset's ("<plugin>#preset_default").
std::string UIURI(std::string_view pluginURI);
std::string PresetURI(std::string_view pluginURI, std::string_view presetName);

struct ServedClass {
  std::shared_ptr<const plugin::Plugin> plugin;
  plugin::Info info;
  std::string uri;
  std::string uiURI;
};

// The classes of `product` in order, with their URIs.
std::vector<ServedClass> ClassesOf(const product::Product& product);

// Makes the product's classes the module's LV2 plug-ins (and their editors
// its UIs). Called once, at load.
void Serve(const product::Product& product);

}  // namespace tessel::lv2

/*
 * Builds the URIs that hosts know a product's plug-ins, editors and presets by, and hands the
 * finished class list to the module's entry code through Serve.
 */
#include "framework/lv2/served.h"

#include "framework/lv2/entry.h"
#include "framework/lv2/ports.h"

namespace tessel::lv2 {

std::string PluginURI(std::string_view vendorURL, std::string_view id) {
  // Trailing slashes go first, so a vendor address with or without them gives the same URI.
  std::string base(vendorURL);
  while (!base.empty() && base.back() == '/') base.pop_back();
  // Only the part after the last dot counts: "com.example.gain" gives "gain". An ID without a dot
  // is used whole.
  const std::size_t dot = id.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? id : id.substr(dot + 1);
  return base + "/lv2/" + std::string(last);
}

std::string UIURI(std::string_view pluginURI) { return std::string(pluginURI) + "#ui"; }

std::string PresetURI(std::string_view pluginURI, std::string_view presetName) {
  return std::string(pluginURI) + "#preset_" + SymbolOf(presetName);
}

std::vector<ServedClass> ClassesOf(const product::Product& product) {
  std::vector<ServedClass> out;
  for (const auto& cls : product.Classes) {
    // Empty entries are skipped, so positions in the result can differ from those in the product.
    if (!cls) continue;
    ServedClass s;
    s.plugin = cls;
    s.info = cls->GetInfo();
    s.uri = PluginURI(product.Factory.URL, s.info.ID);
    s.uiURI = UIURI(s.uri);
    out.push_back(std::move(s));
  }
  return out;
}

void Serve(const product::Product& product) { serveClasses(ClassesOf(product)); }

}  // namespace tessel::lv2

/*
 * Turns a product's plug-in classes into the CLAP descriptors that a host can read. Serve rebuilds
 * one process-wide list, and Served gives read access to it. For each class, the category string
 * and the main output's channel count become feature words. The descriptor holds only raw pointers
 * into strings and arrays owned by the same ServedClass, so an entry must outlive every use of its
 * descriptor.
 */
#include "framework/clap/served.h"

#include <algorithm>

#include "framework/bus/bus.h"
#include "framework/plugin/processor.h"

namespace tessel::clap {

namespace {

std::vector<std::unique_ptr<ServedClass>>& served() {
  // Never deleted, so the descriptors' pointers are not torn down by static destructors at exit.
  static auto* s = new std::vector<std::unique_ptr<ServedClass>>();
  return *s;
}

// The channels of the first audio output bus, or 0.
int32_t mainChannels(const plugin::Plugin& p) {
  // A temporary processor, made only to read its buses and destroyed on return.
  std::unique_ptr<plugin::Processor> proc = p.CreateProcessor();
  if (!proc) return 0;
  const bus::Configuration* buses = proc->GetBuses();
  if (buses == nullptr) return 0;
  for (const bus::Info& b : buses->audioBuses)
    if (b.Direction == bus::DirectionOutput) return b.ChannelCount;
  return 0;
}

}  // namespace

std::vector<std::string> FeaturesOf(const plugin::Info& info, int32_t channels) {
  // The category words hosts of the other formats know, and what CLAP calls
  // them.
  struct word {
    std::string_view category;
    std::string_view feature;
  };
  static constexpr word kMain[] = {
      {"Fx", "audio-effect"},
      {"Instrument", "instrument"},
      {"Analyzer", "analyzer"},
      {"Generator", "instrument"},
  };
  static constexpr word kSub[] = {
      {"Dynamics", "compressor"},
      {"EQ", "equalizer"},
      {"Filter", "filter"},
      {"Distortion", "distortion"},
      {"Delay", "delay"},
      {"Reverb", "reverb"},
      {"Modulation", "chorus"},
      {"Mastering", "mastering"},
      {"Restoration", "restoration"},
      {"Tools", "utility"},
      {"Pitch Shift", "pitch-shifter"},
      {"Synth", "synthesizer"},
      {"Sampler", "sampler"},
      {"Drum", "drum"},
  };
  std::vector<std::string> words;
  std::string_view rest = info.Category;
  while (!rest.empty()) {
    // With no bar left, substr(0, npos) takes the whole remainder and the loop ends. "Fx|Dynamics"
    // gives "Fx", then "Dynamics".
    const std::size_t bar = rest.find('|');
    words.emplace_back(rest.substr(0, bar));
    rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
  }
  std::vector<std::string> out;
  auto add = [&out](std::string_view f) {
    if (std::find(out.begin(), out.end(), f) == out.end()) out.emplace_back(f);
  };
  for (const std::string& w : words)
    for (const word& m : kMain)
      if (w == m.category) add(m.feature);
  // Every plug-in has a main category; an unknown one is an effect.
  if (out.empty()) add("audio-effect");
  // Runs after the fallback, so a main category always comes first: "Instrument|Synth" with two
  // channels gives instrument, synthesizer, stereo.
  for (const std::string& w : words)
    for (const word& s : kSub)
      if (w == s.category) add(s.feature);
  if (channels == 2) add("stereo");
  if (channels == 1) add("mono");
  return out;
}

void Serve(const product::Product& product) {
  std::vector<std::unique_ptr<ServedClass>>& s = served();
  // Frees the earlier entries, so descriptors taken before this call become invalid.
  s.clear();
  for (const auto& cls : product.Classes) {
    if (!cls) continue;
    auto c = std::make_unique<ServedClass>();
    c->plugin = cls;
    c->info = cls->GetInfo();
    c->url = product.Factory.URL;
    c->features = FeaturesOf(c->info, mainChannels(*cls));
    // These point into the strings of c->features, which must not be changed or reallocated from
    // here on.
    for (const std::string& f : c->features) c->featureList.push_back(f.c_str());
    // CLAP reads the feature array up to a null pointer.
    c->featureList.push_back(nullptr);
    ::clap::plugin_descriptor& d = c->descriptor;
    d.clap_version = ::clap::kVersion;
    d.id = c->info.ID.c_str();
    d.name = c->info.Name.c_str();
    d.vendor = c->info.Vendor.c_str();
    d.url = c->url.c_str();
    d.manual_url = "";
    d.support_url = "";
    d.version_text = c->info.Version.c_str();
    d.description = "";
    d.features = c->featureList.data();
    // Moves only the owning pointer; the ServedClass keeps its address, so the descriptor's
    // pointers stay valid.
    s.push_back(std::move(c));
  }
}

const std::vector<std::unique_ptr<ServedClass>>& Served() { return served(); }

}  // namespace tessel::clap

// The tests' LV2 host on lilv: a world that loads the built bundle (and the
// LV2 specifications installed with lv2-dev), a urid:map, feature sets that
// a host may offer, and instances driven through lilv as hosts drive them.
#pragma once

#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lv2host {

// The bundle folder the tests load (QUARRION_LV2_BUNDLE).
std::string BundlePath();
inline constexpr const char* kPluginURI = "https://maranthe.com/lv2/quarrion";

// A urid:map of its own (URIs in the order they were first mapped).
class URIDMap {
 public:
  URIDMap();
  LV2_URID Map(const char* uri);
  const char* Unmap(LV2_URID id) const;
  LV2_URID_Map* feature() { return &map_; }
  LV2_URID_Unmap* unmapFeature() { return &unmap_; }

 private:
  std::map<std::string, LV2_URID> ids_;
  std::vector<std::string> uris_;
  LV2_URID_Map map_{};
  LV2_URID_Unmap unmap_{};
};

// A log:log that keeps what it was told.
class Log {
 public:
  explicit Log(URIDMap& map);
  LV2_Log_Log* feature() { return &log_; }
  std::vector<std::string> lines;

 private:
  LV2_Log_Log log_{};
};

// A null-terminated feature array with the features a host chooses to offer.
class Features {
 public:
  // urid:map and log:log; options with bufsz:maxBlockLength when `maxBlock`
  // is given.
  Features(URIDMap& map, Log* log, std::optional<int32_t> maxBlock);
  // No features at all.
  Features() = default;
  const LV2_Feature* const* get() const;

 private:
  std::vector<LV2_Feature> features_;
  mutable std::vector<const LV2_Feature*> pointers_;
  // On the heap, so that the option's value pointer survives a move.
  std::unique_ptr<int32_t> maxBlock_;
  std::vector<LV2_Options_Option> options_;
};

// The world with the bundle loaded (the built one unless named); the plug-in
// is found by URI.
class World {
 public:
  explicit World(const std::string& bundle = BundlePath());
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  LilvWorld* get() const { return world_; }
  const LilvPlugin* Plugin() const { return plugin_; }
  // Port index of a symbol, or -1.
  int PortIndex(const std::string& symbol) const;
  uint32_t PortCount() const;
  // Default values of all ports (NaN for audio ports).
  std::vector<float> Defaults() const;
  // Preset labels and their port values by symbol, through lilv_state.
  std::map<std::string, std::map<std::string, float>> Presets(URIDMap& map) const;

 private:
  LilvWorld* world_ = nullptr;
  const LilvPlugin* plugin_ = nullptr;
};

// One instance of the plug-in, instantiated through lilv.
class Instance {
 public:
  // Null when the plug-in refused to instantiate.
  static std::unique_ptr<Instance> Create(const World& world, double rate,
                                          const LV2_Feature* const* features);
  ~Instance();
  LilvInstance* get() const { return instance_; }
  void Connect(uint32_t port, void* data) { lilv_instance_connect_port(instance_, port, data); }
  void Activate() { lilv_instance_activate(instance_); }
  void Run(uint32_t frames) { lilv_instance_run(instance_, frames); }
  void Deactivate() { lilv_instance_deactivate(instance_); }

 private:
  LilvInstance* instance_ = nullptr;
};

}  // namespace lv2host

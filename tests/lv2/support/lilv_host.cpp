/*
 * Lets a test play the part of an LV2 host. A World loads the specifications and one bundle and
 * finds the plug-in in it; an Instance is then created from that World with the array that
 * Features builds. Features takes its pointers from a URIDMap and, if given, a Log, so these have
 * to outlive an instance that uses them. Callbacks find their C++ object again through the handle
 * passed back to them.
 */
#include "lv2/support/lilv_host.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/presets/presets.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace lv2host {

std::string BundlePath() { return QUARRION_LV2_BUNDLE; }

// The C structs carry this object's address, so the map has to stay where it was built while a
// plug-in may call it.
URIDMap::URIDMap() {
  map_.handle = this;
  map_.map = [](LV2_URID_Map_Handle h, const char* uri) {
    return static_cast<URIDMap*>(h)->Map(uri);
  };
  unmap_.handle = this;
  unmap_.unmap = [](LV2_URID_Unmap_Handle h, LV2_URID id) {
    return static_cast<URIDMap*>(h)->Unmap(id);
  };
}

LV2_URID URIDMap::Map(const char* uri) {
  // Ids are the position in uris_ plus one, so 0 stays free for "no URID". The first URI gets 1,
  // the next new one 2, and mapping the first again returns 1 and leaves uris_ alone.
  auto [it, fresh] = ids_.try_emplace(uri, static_cast<LV2_URID>(uris_.size() + 1));
  if (fresh) uris_.push_back(uri);
  return it->second;
}

const char* URIDMap::Unmap(LV2_URID id) const {
  return id >= 1 && id <= uris_.size() ? uris_[id - 1].c_str() : nullptr;
}

namespace {

LV2_URID errorURID = 0;

int logVprintf(LV2_Log_Handle h, LV2_URID type, const char* fmt, va_list ap) {
  char buf[1024];
  // Longer messages are cut to 1023 characters and the terminator.
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  static_cast<Log*>(h)->lines.push_back((type == errorURID ? "error: " : "") + std::string(buf));
  return 0;
}

int logPrintf(LV2_Log_Handle h, LV2_URID type, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int r = logVprintf(h, type, fmt, ap);
  va_end(ap);
  return r;
}

}  // namespace

Log::Log(URIDMap& map) {
  errorURID = map.Map(LV2_LOG__Error);
  log_.handle = this;
  log_.printf = logPrintf;
  log_.vprintf = logVprintf;
}

Features::Features(URIDMap& map, Log* log, std::optional<int32_t> maxBlock) {
  features_.push_back({LV2_URID__map, map.feature()});
  if (log != nullptr) features_.push_back({LV2_LOG__log, log->feature()});
  if (maxBlock) {
    maxBlock_ = std::make_unique<int32_t>(*maxBlock);
    options_.push_back({LV2_OPTIONS_INSTANCE, 0, map.Map(LV2_BUF_SIZE__maxBlockLength),
                        sizeof(int32_t), map.Map(LV2_ATOM__Int), maxBlock_.get()});
    options_.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
    // The address is taken only after both entries are in, since a push_back may move the array;
    // the zeroed entry marks its end.
    features_.push_back({LV2_OPTIONS__options, options_.data()});
    features_.push_back({LV2_BUF_SIZE__boundedBlockLength, nullptr});
  }
}

const LV2_Feature* const* Features::get() const {
  // Rebuilt on each call, which ends the use of an array returned earlier. With no features it
  // holds just the closing null.
  pointers_.clear();
  for (const LV2_Feature& f : features_) pointers_.push_back(&f);
  pointers_.push_back(nullptr);
  return pointers_.data();
}

World::World(const std::string& bundlePath) {
  world_ = lilv_world_new();
  // The specifications (units, presets, ui ...) for lilv's own lookups, then
  // only the bundle under test.
  lilv_world_load_specifications(world_);
  lilv_world_load_plugin_classes(world_);
  // lilv expects a bundle's URI to end in a slash.
  const std::string dir = bundlePath + "/";
  LilvNode* bundle = lilv_new_file_uri(world_, nullptr, dir.c_str());
  lilv_world_load_bundle(world_, bundle);
  lilv_node_free(bundle);
  LilvNode* uri = lilv_new_uri(world_, kPluginURI);
  // Null when the bundle has no such plug-in, so check Plugin() before calling the methods below.
  // The world owns it.
  plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri);
  lilv_node_free(uri);
}

World::~World() { lilv_world_free(world_); }

int World::PortIndex(const std::string& symbol) const {
  LilvNode* s = lilv_new_string(world_, symbol.c_str());
  const LilvPort* p = lilv_plugin_get_port_by_symbol(plugin_, s);
  lilv_node_free(s);
  return p ? static_cast<int>(lilv_port_get_index(plugin_, p)) : -1;
}

uint32_t World::PortCount() const { return lilv_plugin_get_num_ports(plugin_); }

std::vector<float> World::Defaults() const {
  std::vector<float> d(PortCount(), NAN);
  lilv_plugin_get_port_ranges_float(plugin_, nullptr, nullptr, d.data());
  return d;
}

std::map<std::string, std::map<std::string, float>> World::Presets(URIDMap& map) const {
  std::map<std::string, std::map<std::string, float>> out;
  LilvNode* presetClass = lilv_new_uri(world_, LV2_PRESETS__Preset);
  LilvNode* label = lilv_new_uri(world_, LILV_NS_RDFS "label");
  LilvNodes* presets = lilv_plugin_get_related(plugin_, presetClass);
  LILV_FOREACH (nodes, i, presets) {
    const LilvNode* preset = lilv_nodes_get(presets, i);
    // A preset's data usually sits in a file of its own, which has to be loaded before a state can
    // be built from it.
    lilv_world_load_resource(world_, preset);
    LilvState* state = lilv_state_new_from_world(world_, map.feature(), preset);
    if (state == nullptr) continue;
    std::map<std::string, float> values;
    lilv_state_emit_port_values(
        state,
        [](const char* symbol, void* data, const void* value, uint32_t size, uint32_t type) {
          (void)type;
          if (size == sizeof(float))
            (*static_cast<std::map<std::string, float>*>(data))[symbol] =
                *static_cast<const float*>(value);
        },
        &values);
    // Presets sharing a label share one entry, and the last one read stays.
    out[lilv_state_get_label(state) ? lilv_state_get_label(state) : "?"] = values;
    lilv_state_free(state);
  }
  lilv_nodes_free(presets);
  lilv_node_free(label);
  lilv_node_free(presetClass);
  return out;
}

std::unique_ptr<Instance> Instance::Create(const World& world, double rate,
                                           const LV2_Feature* const* features) {
  LilvInstance* in = lilv_plugin_instantiate(world.Plugin(), rate, features);
  if (in == nullptr) return nullptr;
  auto out = std::unique_ptr<Instance>(new Instance());
  out->instance_ = in;
  return out;
}

Instance::~Instance() {
  if (instance_ != nullptr) lilv_instance_free(instance_);
}

}  // namespace lv2host

// The CLAP entry, factory, descriptor, instance and host records (x86-64
// Linux, plain C calling convention). Every size and offset is checked at
// compile time: a wrong one here would be a wrong binary interface.
#pragma once

#include <cstddef>
#include <cstdint>

namespace clap {

using id = uint32_t;
// All 32 bits set means no id. Zero is an ordinary id, so a test for zero can't replace a
// comparison with this value.
inline constexpr id kInvalidID = 0xFFFFFFFFu;
inline constexpr std::size_t kNameSize = 256;
inline constexpr std::size_t kPathSize = 1024;

struct version {
  uint32_t major;
  uint32_t minor;
  uint32_t revision;
};
// What this room was written against.
inline constexpr version kVersion{1, 2, 10};
// A host or plug-in of 1.x can talk to one of 1.y; 0.x were drafts.
constexpr bool VersionIsCompatible(version v) { return v.major >= 1; }

// Compare factory ids by their text: host and module are separate binaries, so equal strings may
// sit at different addresses.
inline constexpr const char* kPluginFactoryID = "clap.plugin-factory";
inline constexpr const char* kPresetDiscoveryFactoryID = "clap.preset-discovery-factory/2";

// The strings and the `features` array are borrowed pointers and must outlive the use of the
// record. No count is stored: a reader walks `features` until it meets the null pointer.
struct plugin_descriptor {
  version clap_version;
  const char* id;
  const char* name;
  const char* vendor;
  const char* url;
  const char* manual_url;
  const char* support_url;
  const char* version_text;  // "version" in the interface
  const char* description;
  const char* const* features;  // null-terminated
};

struct process;
struct host;

// The functions take the instance as their first argument, and an implementation finds its own
// object through `plugin_data`. Calls nest: init, activate, start_processing, process, then
// stop_processing, deactivate, destroy. Member order is part of the binary interface, so an
// inserted member would shift the later ones.
struct plugin {
  const plugin_descriptor* desc;
  void* plugin_data;
  bool (*init)(const plugin* p);
  void (*destroy)(const plugin* p);
  bool (*activate)(const plugin* p, double sample_rate, uint32_t min_frames, uint32_t max_frames);
  void (*deactivate)(const plugin* p);
  bool (*start_processing)(const plugin* p);
  void (*stop_processing)(const plugin* p);
  void (*reset)(const plugin* p);
  // `clap::` is required because the member name `process` hides the type inside this struct. The
  // result is one of the kProcess codes in events.h.
  int32_t (*process)(const plugin* p, const clap::process* data);
  const void* (*get_extension)(const plugin* p, const char* id);
  void (*on_main_thread)(const plugin* p);
};

// Here the plug-in is the caller and passes the same `h` back; `host_data` belongs to the host.
// request_callback only asks: the host answers later through the plug-in's on_main_thread.
struct host {
  version clap_version;
  void* host_data;
  const char* name;
  const char* vendor;
  const char* url;
  const char* version_text;  // "version" in the interface
  const void* (*get_extension)(const host* h, const char* extension_id);
  void (*request_restart)(const host* h);
  void (*request_process)(const host* h);
  void (*request_callback)(const host* h);
};

struct plugin_factory {
  uint32_t (*get_plugin_count)(const plugin_factory* f);
  const plugin_descriptor* (*get_plugin_descriptor)(const plugin_factory* f, uint32_t index);
  const plugin* (*create_plugin)(const plugin_factory* f, const host* h, const char* plugin_id);
};

// The type of the one symbol a module exports, the data object `clap_entry`.
struct plugin_entry {
  version clap_version;
  // Must succeed before get_factory is used; deinit comes last. Neither gets a context pointer, so
  // what they share has to be module-wide state.
  bool (*init)(const char* plugin_path);
  void (*deinit)();
  const void* (*get_factory)(const char* factory_id);
};
inline constexpr const char* kEntrySymbol = "clap_entry";

static_assert(sizeof(version) == 12 && alignof(version) == 4);
static_assert(offsetof(version, minor) == 4 && offsetof(version, revision) == 8);

// `clap_version` ends at byte 12 and pointers need 8-byte alignment, so `init` lands at 16; three
// pointers give 16 + 3 * 8 = 40.
static_assert(sizeof(plugin_entry) == 40 && alignof(plugin_entry) == 8);
static_assert(offsetof(plugin_entry, init) == 16 && offsetof(plugin_entry, deinit) == 24 &&
              offsetof(plugin_entry, get_factory) == 32);

static_assert(sizeof(plugin_factory) == 24);
static_assert(offsetof(plugin_factory, get_plugin_descriptor) == 8 &&
              offsetof(plugin_factory, create_plugin) == 16);

static_assert(sizeof(plugin_descriptor) == 88);
static_assert(offsetof(plugin_descriptor, id) == 16 && offsetof(plugin_descriptor, name) == 24 &&
              offsetof(plugin_descriptor, vendor) == 32 && offsetof(plugin_descriptor, url) == 40 &&
              offsetof(plugin_descriptor, manual_url) == 48 &&
              offsetof(plugin_descriptor, support_url) == 56 &&
              offsetof(plugin_descriptor, version_text) == 64 &&
              offsetof(plugin_descriptor, description) == 72 &&
              offsetof(plugin_descriptor, features) == 80);

// Twelve 8-byte pointers make 96. The size alone would miss two swapped members; the offsets catch
// that, but not a wrong parameter list in a function pointer type.
static_assert(sizeof(plugin) == 96);
static_assert(offsetof(plugin, plugin_data) == 8 && offsetof(plugin, init) == 16 &&
              offsetof(plugin, destroy) == 24 && offsetof(plugin, activate) == 32 &&
              offsetof(plugin, deactivate) == 40 && offsetof(plugin, start_processing) == 48 &&
              offsetof(plugin, stop_processing) == 56 && offsetof(plugin, reset) == 64 &&
              offsetof(plugin, process) == 72 && offsetof(plugin, get_extension) == 80 &&
              offsetof(plugin, on_main_thread) == 88);

static_assert(sizeof(host) == 88);
static_assert(offsetof(host, host_data) == 16 && offsetof(host, name) == 24 &&
              offsetof(host, vendor) == 32 && offsetof(host, url) == 40 &&
              offsetof(host, version_text) == 48 && offsetof(host, get_extension) == 56 &&
              offsetof(host, request_restart) == 64 && offsetof(host, request_process) == 72 &&
              offsetof(host, request_callback) == 80);

}  // namespace clap

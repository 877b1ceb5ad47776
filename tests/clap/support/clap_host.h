// A CLAP host of the tests' own: it loads the built module with dlopen
// (RTLD_NOW | RTLD_LOCAL, as the public validator does), drives an instance
// through the plug-in's tables and offers the host extensions a test asks
// for. Every host call the plug-in makes is recorded with the thread it came
// on; calls on the wrong thread, before init or in the wrong state are
// recorded as violations.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "clap/clap.h"

namespace claphost {

std::string ModulePath();  // the built Quarrion.clap

class Module {
 public:
  // Null with *error set when the module cannot be loaded or initialised.
  static std::unique_ptr<Module> Load(const std::string& path, std::string* error);
  ~Module();

  const clap::plugin_entry* Entry() const { return entry_; }
  const clap::plugin_factory* Factory() const { return factory_; }
  const clap::plugin_descriptor* Descriptor(uint32_t i = 0) const;

 private:
  void* handle_ = nullptr;
  const clap::plugin_entry* entry_ = nullptr;
  const clap::plugin_factory* factory_ = nullptr;
};

// Which host extensions the host offers.
struct Offer {
  bool gui = false;
  bool timers = false;
  bool fds = false;
  bool params = true;
  bool state = true;
  bool log = true;
  // Every offered extension table with null members (a careless host).
  bool emptyTables = false;
};

class Host {
 public:
  explicit Host(Offer offer = {});
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  const clap::host* Record() const { return &record_; }

  // State the checks read (set by Plugin).
  std::atomic<bool> initialized{false};
  std::atomic<bool> inActivate{false};
  std::atomic<bool> active{false};
  std::atomic<bool> processing{false};

  // What the plug-in asked for.
  std::atomic<int> callbacks{0};
  std::atomic<int> flushes{0};
  std::atomic<int> restarts{0};
  std::atomic<int> latencyChanges{0};
  std::atomic<int> dirty{0};
  std::vector<uint32_t> rescans;  // params.rescan flags, in order
  std::vector<std::pair<uint32_t, uint32_t>> resizes;
  bool acceptResize = true;
  std::map<clap::id, uint32_t> timers;  // id -> period ms
  std::set<int> fds;
  std::vector<std::string> log;

  std::vector<std::string> Violations() const;
  void Violation(const std::string& what);
  bool OnMainThread() const { return std::this_thread::get_id() == main_; }

  // The thread acting as the audio thread (Plugin marks it around process).
  static thread_local bool audioThread;

 private:
  static Host& of(const clap::host* h) { return *static_cast<Host*>(h->host_data); }
  void check(const char* what, bool mainOnly);
  void emptyTables();

  Offer offer_;
  clap::host record_{};
  std::thread::id main_;
  mutable std::mutex mu_;
  std::vector<std::string> violations_;
  clap::id nextTimer_ = 1;

  clap::host_log log_{};
  clap::host_thread_check threadCheck_{};
  clap::host_params params_{};
  clap::host_state state_{};
  clap::host_latency latency_{};
  clap::host_tail tail_{};
  clap::host_gui gui_{};
  clap::host_timer_support timerSupport_{};
  clap::host_posix_fd_support fdSupport_{};
};

// A host-side copy of one event (param value or gesture).
struct Event {
  uint16_t type = 0;
  uint32_t time = 0;
  clap::id id = 0;
  double value = 0;
  uint16_t space = clap::kCoreEventSpaceID;
  void* cookie = nullptr;
};

// The host's event lists over a vector of events.
class InEvents {
 public:
  explicit InEvents(std::vector<Event> events = {});
  // The list's context is this object: it stays where it was made.
  InEvents(const InEvents&) = delete;
  InEvents& operator=(const InEvents&) = delete;
  const clap::input_events* List() const { return &list_; }

 private:
  std::vector<clap::event_param_value> values_;  // gestures stored in the same slots
  clap::input_events list_{};
};

class OutEvents {
 public:
  OutEvents();
  OutEvents(const OutEvents&) = delete;
  OutEvents& operator=(const OutEvents&) = delete;
  const clap::output_events* List() const { return &list_; }
  std::vector<Event> events;
  std::vector<uint32_t> sizes;

 private:
  clap::output_events list_{};
};

class Plugin {
 public:
  // Creates and initialises an instance of the module's first class (or
  // `id`); null on failure.
  static std::unique_ptr<Plugin> Create(const Module& m, Host& host, const char* id = nullptr);
  ~Plugin();

  const clap::plugin* P() const { return p_; }
  Host& H() const { return host_; }
  template <class T>
  const T* Ext(const char* id) const {
    return static_cast<const T*>(p_->get_extension(p_, id));
  }
  const clap::plugin_params* Params() const { return params_; }
  const clap::plugin_state* State() const { return state_; }
  const clap::plugin_audio_ports* Ports() const { return ports_; }
  const clap::plugin_gui* Gui() const { return gui_; }

  bool Activate(double rate, uint32_t minFrames, uint32_t maxFrames);
  void Deactivate();
  bool StartProcessing();  // on the calling thread, marked as the audio thread
  void StopProcessing();

  struct Buffers {
    const float* in[2];
    float* out[2];
  };
  // One block on the calling thread (marked as the audio thread).
  int32_t Process(const float* const in[2], float* const out[2], uint32_t frames,
                  const std::vector<Event>& events = {}, OutEvents* outEvents = nullptr,
                  const clap::event_transport* transport = nullptr);
  void Flush(const std::vector<Event>& events, OutEvents* out = nullptr);

  std::vector<clap::param_info> Infos() const;
  std::optional<clap::param_info> Info(const std::string& name) const;
  double Value(clap::id id) const;
  std::string Text(clap::id id, double value) const;
  std::optional<double> Parse(clap::id id, const std::string& text) const;

  // State through streams that move at most `chunk` bytes per call (0: all).
  std::optional<std::vector<uint8_t>> Save(uint64_t chunk = 0) const;
  bool Load(const std::vector<uint8_t>& bytes, uint64_t chunk = 0) const;

 private:
  Plugin(Host& h) : host_(h) {}
  Host& host_;
  const clap::plugin* p_ = nullptr;
  const clap::plugin_params* params_ = nullptr;
  const clap::plugin_state* state_ = nullptr;
  const clap::plugin_audio_ports* ports_ = nullptr;
  const clap::plugin_gui* gui_ = nullptr;
  bool active_ = false;
  bool processing_ = false;
  int64_t steady_ = 0;
};

}  // namespace claphost

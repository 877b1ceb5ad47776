/*
 * Implements the test host: it opens the module, builds the table of host callbacks and drives one
 * instance through activation, processing, parameters and state. Module::Load comes first;
 * Plugin::Create then passes the Host's record to the factory, and the Plugin methods set flags on
 * the Host around the calls they make. The callbacks find their Host through host_data, read those
 * flags to judge the incoming call, and store a violation rather than stop the test, so a test
 * reads Violations() afterwards. InEvents and OutEvents put event vectors behind the C lists that
 * process and flush take.
 */
#include "clap/support/clap_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>

namespace claphost {

std::string ModulePath() { return QUARRION_CLAP_MODULE; }

// Each thread has its own flag, so one real thread can play both roles in turn. OnMainThread
// compares thread ids and ignores this flag.
thread_local bool Host::audioThread = false;

std::unique_ptr<Module> Module::Load(const std::string& path, std::string* error) {
  // Owned from the start, so each failing return below runs ~Module, which undoes just the steps
  // that had succeeded.
  auto m = std::unique_ptr<Module>(new Module());
  // With RTLD_NOW an unresolved symbol fails here, not later at the first call that needs it.
  m->handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (m->handle_ == nullptr) {
    *error = dlerror();
    return nullptr;
  }
  m->entry_ = static_cast<const clap::plugin_entry*>(dlsym(m->handle_, clap::kEntrySymbol));
  if (m->entry_ == nullptr) {
    *error = "no clap_entry";
    return nullptr;
  }
  // The order matters: init is called only after the version has been accepted and the pointer
  // found to be set.
  if (!clap::VersionIsCompatible(m->entry_->clap_version) || m->entry_->init == nullptr ||
      !m->entry_->init(path.c_str())) {
    *error = "clap_entry.init failed";
    // Cleared because ~Module calls deinit whenever entry_ is set, and deinit must pair with an
    // init that succeeded. The failure below keeps entry_, since init has then succeeded.
    m->entry_ = nullptr;
    return nullptr;
  }
  m->factory_ =
      static_cast<const clap::plugin_factory*>(m->entry_->get_factory(clap::kPluginFactoryID));
  if (m->factory_ == nullptr) {
    *error = "no plug-in factory";
    return nullptr;
  }
  return m;
}

Module::~Module() {
  // deinit is code inside the library, so it has to run before dlclose can unmap it.
  if (entry_ != nullptr && entry_->deinit != nullptr) entry_->deinit();
  if (handle_ != nullptr) dlclose(handle_);
}

const clap::plugin_descriptor* Module::Descriptor(uint32_t i) const {
  return factory_->get_plugin_descriptor(factory_, i);
}

// The constructing thread becomes the main thread for all later checks, so build a Host on the
// thread that will make the main-thread calls.
Host::Host(Offer offer) : offer_(offer), main_(std::this_thread::get_id()) {
  record_.clap_version = clap::kVersion;
  // The callbacks are plain function pointers and cannot capture this; of() gets the Host back
  // from here. The Host must therefore stay at one address.
  record_.host_data = this;
  record_.name = "Quarrion test host";
  record_.vendor = "";
  record_.url = "";
  record_.version_text = "1.0";
  record_.get_extension = [](const clap::host* h, const char* id) -> const void* {
    Host& self = of(h);
    self.check("get_extension", false);
    if (id == nullptr) return nullptr;
    const std::string e = id;
    if (e == clap::kExtLog && self.offer_.log) return &self.log_;
    // Thread check, latency and tail do not depend on the Offer; a host made with everything
    // switched off still answers for these three.
    if (e == clap::kExtThreadCheck) return &self.threadCheck_;
    if (e == clap::kExtParams && self.offer_.params) return &self.params_;
    if (e == clap::kExtState && self.offer_.state) return &self.state_;
    if (e == clap::kExtLatency) return &self.latency_;
    if (e == clap::kExtTail) return &self.tail_;
    if (e == clap::kExtGUI && self.offer_.gui) return &self.gui_;
    if (e == clap::kExtTimerSupport && self.offer_.timers) return &self.timerSupport_;
    if (e == clap::kExtPosixFDSupport && self.offer_.fds) return &self.fdSupport_;
    return nullptr;
  };
  record_.request_restart = [](const clap::host* h) {
    of(h).check("request_restart", false);
    ++of(h).restarts;
  };
  record_.request_process = [](const clap::host* h) { of(h).check("request_process", false); };
  record_.request_callback = [](const clap::host* h) {
    of(h).check("request_callback", false);
    ++of(h).callbacks;
  };

  log_.log = [](const clap::host* h, int32_t severity, const char* msg) {
    Host& self = of(h);
    // Messages can come from several threads at once, hence the lock. There is no check() here, so
    // logging before init is not a violation.
    std::lock_guard lock(self.mu_);
    self.log.push_back(std::to_string(severity) + " " + (msg ? msg : "(null)"));
  };
  threadCheck_.is_main_thread = [](const clap::host* h) { return of(h).OnMainThread(); };
  threadCheck_.is_audio_thread = [](const clap::host*) { return audioThread; };
  params_.rescan = [](const clap::host* h, uint32_t flags) {
    Host& self = of(h);
    self.check("params.rescan", true);
    if ((flags & clap::kParamRescanAll) && self.active)
      self.Violation("params.rescan ALL while active");
    // Taken only after check() and Violation(), which lock the same non-recursive mutex; holding
    // it earlier would deadlock on the first violation.
    std::lock_guard lock(self.mu_);
    self.rescans.push_back(flags);
  };
  params_.clear = [](const clap::host* h, clap::id, uint32_t) {
    of(h).check("params.clear", true);
  };
  params_.request_flush = [](const clap::host* h) {
    Host& self = of(h);
    self.check("params.request_flush", false);
    // Any thread but the audio thread may ask for a flush, so check() gets false for mainOnly and
    // this case is tested separately.
    if (audioThread) self.Violation("params.request_flush on the audio thread");
    ++self.flushes;
  };
  state_.mark_dirty = [](const clap::host* h) {
    of(h).check("state.mark_dirty", true);
    ++of(h).dirty;
  };
  latency_.changed = [](const clap::host* h) {
    Host& self = of(h);
    self.check("latency.changed", true);
    // Plugin::Activate holds inActivate true just for the length of the plug-in's activate call.
    if (!self.inActivate) self.Violation("latency.changed outside activate");
    ++self.latencyChanges;
  };
  tail_.changed = [](const clap::host* h) {
    if (!audioThread) of(h).Violation("tail.changed off the audio thread");
  };
  gui_.resize_hints_changed = [](const clap::host* h) {
    of(h).check("gui.resize_hints_changed", false);
  };
  gui_.request_resize = [](const clap::host* h, uint32_t w, uint32_t hh) {
    Host& self = of(h);
    self.check("gui.request_resize", false);
    std::lock_guard lock(self.mu_);
    self.resizes.emplace_back(w, hh);
    return self.acceptResize;
  };
  gui_.request_show = [](const clap::host* h) {
    of(h).check("gui.request_show", false);
    return true;
  };
  gui_.request_hide = [](const clap::host* h) {
    of(h).check("gui.request_hide", false);
    return true;
  };
  gui_.closed = [](const clap::host* h, bool) { of(h).check("gui.closed", false); };
  timerSupport_.register_timer = [](const clap::host* h, uint32_t period, clap::id* id) {
    Host& self = of(h);
    self.check("timer.register", true);
    // Refused before nextTimer_ advances, so a null id uses up no number.
    if (id == nullptr) return false;
    *id = self.nextTimer_++;
    self.timers[*id] = period;
    return true;
  };
  timerSupport_.unregister_timer = [](const clap::host* h, clap::id id) {
    Host& self = of(h);
    self.check("timer.unregister", true);
    return self.timers.erase(id) == 1;
  };
  fdSupport_.register_fd = [](const clap::host* h, int fd, uint32_t) {
    Host& self = of(h);
    self.check("fd.register", true);
    // insert reports false for a descriptor that is already registered, which makes a second
    // registration fail.
    return self.fds.insert(fd).second;
  };
  fdSupport_.modify_fd = [](const clap::host* h, int fd, uint32_t) {
    Host& self = of(h);
    self.check("fd.modify", true);
    return self.fds.count(fd) == 1;
  };
  fdSupport_.unregister_fd = [](const clap::host* h, int fd) {
    Host& self = of(h);
    self.check("fd.unregister", true);
    return self.fds.erase(fd) == 1;
  };
  // Has to be the last step, or the assignments above would fill the tables again. get_extension
  // still returns their addresses, so the plug-in sees a table that exists but holds null
  // functions.
  if (offer_.emptyTables) emptyTables();
}

void Host::emptyTables() {
  log_ = {};
  params_ = {};
  state_ = {};
  latency_ = {};
  tail_ = {};
  gui_ = {};
  timerSupport_ = {};
  fdSupport_ = {};
  threadCheck_ = {};
}

// Records up to two violations for one call and then lets the callback go on, so the plug-in still
// gets its normal answer.
void Host::check(const char* what, bool mainOnly) {
  if (!initialized) Violation(std::string(what) + " before init");
  if (mainOnly && !OnMainThread()) Violation(std::string(what) + " off the main thread");
}

void Host::Violation(const std::string& what) {
  std::lock_guard lock(mu_);
  violations_.push_back(what);
}

std::vector<std::string> Host::Violations() const {
  std::lock_guard lock(mu_);
  return violations_;
}

InEvents::InEvents(std::vector<Event> events) {
  for (const Event& e : events) {
    clap::event_param_value v{};
    const bool gesture =
        e.type == clap::kEventParamGestureBegin || e.type == clap::kEventParamGestureEnd;
    // A gesture sits in a param_value slot, but its header gives the smaller gesture size, so a
    // reader that goes by the size sees a real gesture event.
    v.header = {gesture ? static_cast<uint32_t>(sizeof(clap::event_param_gesture))
                        : static_cast<uint32_t>(sizeof(clap::event_param_value)),
                e.time, e.space, e.type, 0};
    v.param_id = e.id;
    v.cookie = e.cookie;
    // In CLAP, -1 is the wildcard: the value applies to all notes, ports, channels and keys.
    v.note_id = -1;
    v.port_index = -1;
    v.channel = -1;
    v.key = -1;
    v.value = e.value;
    values_.push_back(v);
  }
  // get hands out pointers into values_, which is not changed after this constructor, so they stay
  // good as long as this object lives.
  list_.ctx = this;
  list_.size = [](const clap::input_events* l) {
    return static_cast<uint32_t>(static_cast<const InEvents*>(l->ctx)->values_.size());
  };
  list_.get = [](const clap::input_events* l, uint32_t i) -> const clap::event_header* {
    const auto& v = static_cast<const InEvents*>(l->ctx)->values_;
    return i < v.size() ? &v[i].header : nullptr;
  };
}

OutEvents::OutEvents() {
  list_.ctx = this;
  // Copies the fields out, so the plug-in may reuse its event once try_push returns. Types other
  // than values and gestures are kept with id and value 0.
  list_.try_push = [](const clap::output_events* l, const clap::event_header* h) {
    auto* self = static_cast<OutEvents*>(l->ctx);
    if (h == nullptr) return false;
    Event e;
    e.type = h->type;
    e.time = h->time;
    e.space = h->space_id;
    if (h->type == clap::kEventParamValue) {
      const auto* v = reinterpret_cast<const clap::event_param_value*>(h);
      e.id = v->param_id;
      e.value = v->value;
    } else if (h->type == clap::kEventParamGestureBegin || h->type == clap::kEventParamGestureEnd) {
      e.id = reinterpret_cast<const clap::event_param_gesture*>(h)->param_id;
    }
    self->events.push_back(e);
    self->sizes.push_back(h->size);
    return true;
  };
}

std::unique_ptr<Plugin> Plugin::Create(const Module& m, Host& host, const char* id) {
  if (id == nullptr) id = m.Descriptor()->id;
  std::unique_ptr<Plugin> p(new Plugin(host));
  // Any host call from inside create_plugin is one before init.
  host.initialized = false;
  p->p_ = m.Factory()->create_plugin(m.Factory(), host.Record(), id);
  if (p->p_ == nullptr) return nullptr;
  // Set before init is called, because from inside init the plug-in may already use the host.
  host.initialized = true;
  if (!p->p_->init(p->p_)) {
    p->p_->destroy(p->p_);
    // Already destroyed here; clearing p_ keeps ~Plugin from destroying it a second time.
    p->p_ = nullptr;
    return nullptr;
  }
  // Asked for only after a successful init. An extension that is not offered stays null, and the
  // methods built on it need it to be there.
  p->params_ = p->Ext<clap::plugin_params>(clap::kExtParams);
  p->state_ = p->Ext<clap::plugin_state>(clap::kExtState);
  p->ports_ = p->Ext<clap::plugin_audio_ports>(clap::kExtAudioPorts);
  p->gui_ = p->Ext<clap::plugin_gui>(clap::kExtGUI);
  return p;
}

// Unwinds in the order CLAP requires: stop processing, deactivate, destroy. The Host must outlive
// this object, since these steps write to it.
Plugin::~Plugin() {
  if (p_ == nullptr) return;
  if (processing_) StopProcessing();
  if (active_) Deactivate();
  p_->destroy(p_);
}

bool Plugin::Activate(double rate, uint32_t minFrames, uint32_t maxFrames) {
  host_.inActivate = true;
  active_ = p_->activate(p_, rate, minFrames, maxFrames);
  host_.inActivate = false;
  host_.active = active_;
  return active_;
}

void Plugin::Deactivate() {
  p_->deactivate(p_);
  active_ = false;
  host_.active = false;
}

bool Plugin::StartProcessing() {
  Host::audioThread = true;
  processing_ = p_->start_processing(p_);
  Host::audioThread = false;
  host_.processing = processing_;
  return processing_;
}

void Plugin::StopProcessing() {
  Host::audioThread = true;
  p_->stop_processing(p_);
  Host::audioThread = false;
  processing_ = false;
  host_.processing = false;
}

int32_t Plugin::Process(const float* const in[2], float* const out[2], uint32_t frames,
                        const std::vector<Event>& events, OutEvents* outEvents,
                        const clap::event_transport* transport) {
  // The CLAP buffer has no const channel pointers, so the input's const is cast away; the plug-in
  // is still expected to leave separate input unchanged.
  float* inChannels[2] = {const_cast<float*>(in[0]), const_cast<float*>(in[1])};
  float* outChannels[2] = {out[0], out[1]};
  clap::audio_buffer input{inChannels, nullptr, 2, 0, 0};
  clap::audio_buffer output{outChannels, nullptr, 2, 0, 0};
  InEvents list(events);
  OutEvents sink;
  clap::process p{};
  p.steady_time = steady_;
  p.frames_count = frames;
  p.transport = transport;
  p.audio_inputs = &input;
  p.audio_outputs = &output;
  p.audio_inputs_count = 1;
  p.audio_outputs_count = 1;
  p.in_events = list.List();
  p.out_events = (outEvents != nullptr ? outEvents : &sink)->List();
  Host::audioThread = true;
  const int32_t status = p_->process(p_, &p);
  Host::audioThread = false;
  // Advances whatever the status: blocks of 512 frames start at 0, 512 and 1024.
  steady_ += frames;
  return status;
}

void Plugin::Flush(const std::vector<Event>& events, OutEvents* out) {
  InEvents list(events);
  OutEvents sink;
  // CLAP puts flush on the audio thread while the plug-in is active and on the main thread
  // otherwise.
  const bool audio = active_;
  Host::audioThread = audio;
  params_->flush(p_, list.List(), (out != nullptr ? out : &sink)->List());
  Host::audioThread = false;
}

std::vector<clap::param_info> Plugin::Infos() const {
  std::vector<clap::param_info> out;
  const uint32_t n = params_->count(p_);
  for (uint32_t i = 0; i < n; ++i) {
    clap::param_info info{};
    // Refused indices are left out, so the result can be shorter than count().
    if (params_->get_info(p_, i, &info)) out.push_back(info);
  }
  return out;
}

std::optional<clap::param_info> Plugin::Info(const std::string& name) const {
  for (const clap::param_info& i : Infos())
    if (name == i.name) return i;
  return std::nullopt;
}

double Plugin::Value(clap::id id) const {
  // Comes back unchanged if get_value fails without writing, which makes a failed read easy to
  // tell from a real value.
  double v = -12345;
  params_->get_value(p_, id, &v);
  return v;
}

std::string Plugin::Text(clap::id id, double value) const {
  char buf[256];
  // With the buffer full of x, a text without a terminator shows up as trailing x characters, and
  // strnlen keeps the read inside the buffer.
  std::memset(buf, 'x', sizeof buf);
  if (!params_->value_to_text(p_, id, value, buf, sizeof buf)) return "(none)";
  return std::string(buf, strnlen(buf, sizeof buf));
}

std::optional<double> Plugin::Parse(clap::id id, const std::string& text) const {
  double v = 0;
  if (!params_->text_to_value(p_, id, text.c_str(), &v)) return std::nullopt;
  return v;
}

namespace {

struct writeStream {
  std::vector<uint8_t> bytes;
  uint64_t chunk;
};
struct readStream {
  const std::vector<uint8_t>* bytes;
  std::size_t at;
  uint64_t chunk;
};

}  // namespace

std::optional<std::vector<uint8_t>> Plugin::Save(uint64_t chunk) const {
  writeStream w{{}, chunk};
  clap::ostream s{&w, [](const clap::ostream* st, const void* buf, uint64_t size) -> int64_t {
                    auto* ws = static_cast<writeStream*>(st->ctx);
                    // With chunk 23, a write of 100 bytes reports 23, and the plug-in must offer
                    // the other 77 again.
                    const uint64_t n = ws->chunk > 0 ? std::min(size, ws->chunk) : size;
                    const auto* b = static_cast<const uint8_t*>(buf);
                    ws->bytes.insert(ws->bytes.end(), b, b + n);
                    return static_cast<int64_t>(n);
                  }};
  if (!state_->save(p_, &s)) return std::nullopt;
  return w.bytes;
}

bool Plugin::Load(const std::vector<uint8_t>& bytes, uint64_t chunk) const {
  readStream r{&bytes, 0, chunk};
  clap::istream s{&r, [](const clap::istream* st, void* buf, uint64_t size) -> int64_t {
                    auto* rs = static_cast<readStream*>(st->ctx);
                    // Gives 0 at the end of the data. With 40 bytes and chunk 17, large reads
                    // return 17, 17, 6 and then 0.
                    uint64_t n = std::min<uint64_t>(size, rs->bytes->size() - rs->at);
                    if (rs->chunk > 0) n = std::min(n, rs->chunk);
                    if (n > 0) std::memcpy(buf, rs->bytes->data() + rs->at, n);
                    rs->at += n;
                    return static_cast<int64_t>(n);
                  }};
  return state_->load(p_, &s);
}

}  // namespace claphost

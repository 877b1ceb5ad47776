/*
 * Presents plug-in instances to a CLAP host as plain C function tables. The host obtains the
 * factory from EntryGetFactory, reads the served descriptors and creates an instance, whose record
 * is filled with the callbacks defined here. Callbacks recover the instance from plugin_data and
 * forward to it, mostly through a wrapper that turns a null record or an exception into a fallback
 * value. Extension tables are handed out by id, and those for the editor or remote controls are
 * withheld from an instance that has none. The state kept at module level is the entry count and
 * its mutex.
 */
#include "framework/clap/entry.h"

#include <cstring>
#include <exception>
#include <memory>
#include <mutex>

#include "clap/clap.h"
#include "framework/clap/gui.h"
#include "framework/clap/instance.h"
#include "framework/clap/served.h"

namespace tessel::clap {

namespace {

// --- the module entry ---

std::mutex& entryMutex() {
  // Never freed, so the mutex still exists if the host calls deinit late, during static
  // destruction.
  static auto* m = new std::mutex();
  return *m;
}
// Read and written only with entryMutex held.
int entryCount = 0;

// --- the plug-in record ---

Instance* of(const ::clap::plugin* p) {
  // plugin_data is set by factoryCreate. A null record gives a null instance, which the callers
  // test for.
  return p != nullptr ? static_cast<Instance*>(p->plugin_data) : nullptr;
}

// Runs `body` on the instance of `p`, with `fallback` for a null record or
// an exception (reported once to the host's log).
template <typename R, typename F>
R with(const ::clap::plugin* p, const char* what, R fallback, F&& body) noexcept {
  Instance* in = of(p);
  if (in == nullptr) return fallback;
  try {
    return body(*in);
  } catch (const std::exception& e) {
    // Building the message or calling the host's log may throw as well. In a noexcept function
    // that would end the process, so a second failure is swallowed and only the fallback remains.
    try {
      in->Host().Log(::clap::kLogError, in->Name() + ": " + what + ": " + e.what());
    } catch (...) {
    }
  } catch (...) {
  }
  // An exception not derived from std::exception has no text to report and arrives here without a
  // log entry.
  return fallback;
}

template <typename F>
void withVoid(const ::clap::plugin* p, const char* what, F&& body) noexcept {
  // The wrapper needs a return value, so a dummy 0 stands in for it and is dropped.
  with(p, what, 0, [&](Instance& in) {
    body(in);
    return 0;
  });
}

bool pluginInit(const ::clap::plugin* p) {
  return with(p, "init", false, [](Instance& in) { return in.Init(); });
}

void pluginDestroy(const ::clap::plugin* p) {
  Instance* in = of(p);
  try {
    // factoryCreate gave up its unique_ptr, so this delete is what ends the instance. Deleting
    // null does nothing, which covers a null record. The record was obtained from the instance, so
    // the host must not use it afterwards.
    delete in;
  } catch (...) {
  }
}

bool pluginActivate(const ::clap::plugin* p, double rate, uint32_t minFrames, uint32_t maxFrames) {
  return with(p, "activate", false,
              [&](Instance& in) { return in.Activate(rate, minFrames, maxFrames); });
}

void pluginDeactivate(const ::clap::plugin* p) {
  withVoid(p, "deactivate", [](Instance& in) { in.Deactivate(); });
}

bool pluginStartProcessing(const ::clap::plugin* p) {
  return with(p, "start processing", false, [](Instance& in) { return in.StartProcessing(); });
}

void pluginStopProcessing(const ::clap::plugin* p) {
  withVoid(p, "stop processing", [](Instance& in) { in.StopProcessing(); });
}

void pluginReset(const ::clap::plugin* p) {
  withVoid(p, "reset", [](Instance& in) { in.Reset(); });
}

int32_t pluginProcess(const ::clap::plugin* p, const ::clap::process* data) {
  if (data == nullptr) return ::clap::kProcessError;
  // Nothing is logged here: the audio thread neither allocates nor waits.
  Instance* in = of(p);
  // The wrapper is bypassed because its error report builds strings, which allocates memory. A
  // failure is visible to the host only through the returned status.
  if (in == nullptr) return ::clap::kProcessError;
  try {
    return in->Process(*data);
  } catch (...) {
    return ::clap::kProcessError;
  }
}

void pluginOnMainThread(const ::clap::plugin* p) {
  withVoid(p, "on main thread", [](Instance& in) { in.OnMainThread(); });
}

// --- audio-ports ---

uint32_t portsCount(const ::clap::plugin* p, bool input) {
  // The type of the fallback fixes the wrapper's return type, hence 0u for counts and false for
  // yes-or-no answers.
  return with(p, "audio ports count", 0u, [&](Instance& in) { return in.PortCount(input); });
}

bool portsGet(const ::clap::plugin* p, uint32_t index, bool input, ::clap::audio_port_info* info) {
  // Output pointers are tested before the wrapper runs, because the lambda turns them into
  // references.
  if (info == nullptr) return false;
  return with(p, "audio ports get", false,
              [&](Instance& in) { return in.PortInfo(index, input, *info); });
}

const ::clap::plugin_audio_ports kAudioPorts{portsCount, portsGet};

// --- params ---

uint32_t paramsCount(const ::clap::plugin* p) {
  return with(p, "params count", 0u, [](Instance& in) { return in.ParamCount(); });
}

bool paramsInfo(const ::clap::plugin* p, uint32_t index, ::clap::param_info* info) {
  if (info == nullptr) return false;
  return with(p, "params info", false, [&](Instance& in) { return in.ParamInfo(index, *info); });
}

bool paramsValue(const ::clap::plugin* p, ::clap::id id, double* value) {
  if (value == nullptr) return false;
  return with(p, "params value", false, [&](Instance& in) { return in.ParamValue(id, *value); });
}

bool paramsValueToText(const ::clap::plugin* p, ::clap::id id, double value, char* out,
                       uint32_t capacity) {
  return with(p, "value to text", false,
              [&](Instance& in) { return in.ValueToText(id, value, out, capacity); });
}

bool paramsTextToValue(const ::clap::plugin* p, ::clap::id id, const char* text, double* value) {
  if (value == nullptr) return false;
  return with(p, "text to value", false,
              [&](Instance& in) { return in.TextToValue(id, text, *value); });
}

void paramsFlush(const ::clap::plugin* p, const ::clap::input_events* in,
                 const ::clap::output_events* out) {
  // CLAP calls flush on the audio thread while the plug-in is active, so this avoids the logging
  // wrapper just as pluginProcess does. A failure is dropped, since the call has no result to
  // carry it.
  Instance* i = of(p);
  if (i == nullptr) return;
  try {
    i->Flush(in, out);
  } catch (...) {
  }
}

// The entries are matched by position with the fields of the CLAP struct, so their order must
// follow its declaration. The same holds for the other tables here.
const ::clap::plugin_params kParams{paramsCount,       paramsInfo,        paramsValue,
                                    paramsValueToText, paramsTextToValue, paramsFlush};

// --- state ---

bool stateSave(const ::clap::plugin* p, const ::clap::ostream* s) {
  if (s == nullptr) return false;
  return with(p, "save state", false, [&](Instance& in) { return in.Save(*s); });
}

bool stateLoad(const ::clap::plugin* p, const ::clap::istream* s) {
  if (s == nullptr) return false;
  return with(p, "load state", false, [&](Instance& in) { return in.Load(*s); });
}

const ::clap::plugin_state kState{stateSave, stateLoad};

// --- latency, tail, render ---

uint32_t latencyGet(const ::clap::plugin* p) {
  return with(p, "latency", 0u, [](Instance& in) { return in.Latency(); });
}

uint32_t tailGet(const ::clap::plugin* p) {
  // The tail may be asked for on the audio thread too, so it is also read without the logging
  // wrapper; a failure reads as no tail.
  Instance* in = of(p);
  if (in == nullptr) return 0;
  try {
    return in->Tail();
  } catch (...) {
    return 0;
  }
}

// False tells the host that there is no hard need for real time, so it may render offline.
bool renderHardRealtime(const ::clap::plugin*) { return false; }

bool renderSet(const ::clap::plugin* p, int32_t mode) {
  // Offline or real-time mode is left to the instance to accept; false also stands for an
  // exception.
  return with(p, "render mode", false, [&](Instance& in) { return in.SetRenderMode(mode); });
}

const ::clap::plugin_latency kLatency{latencyGet};
const ::clap::plugin_tail kTail{tailGet};
const ::clap::plugin_render kRender{renderHardRealtime, renderSet};

// --- remote-controls ---

uint32_t pagesCount(const ::clap::plugin* p) {
  return with(p, "remote controls count", 0u, [](Instance& in) { return in.PageCount(); });
}

bool pagesGet(const ::clap::plugin* p, uint32_t index, ::clap::remote_controls_page* page) {
  if (page == nullptr) return false;
  return with(p, "remote controls get", false,
              [&](Instance& in) { return in.PageInfo(index, *page); });
}

const ::clap::plugin_remote_controls kRemoteControls{pagesCount, pagesGet};

// --- gui, timer-support, posix-fd-support ---

bool guiIsAPISupported(const ::clap::plugin* p, const char* api, bool floating) {
  // The editor calls below take the same route: the wrapper finds the instance, and its Editor()
  // does the work. An exception reads as false, which the host takes as a refusal.
  return with(p, "gui", false,
              [&](Instance& in) { return in.Editor().IsAPISupported(api, floating); });
}

bool guiPreferredAPI(const ::clap::plugin* p, const char** api, bool* floating) {
  return with(p, "gui", false,
              [&](Instance& in) { return in.Editor().PreferredAPI(api, floating); });
}

bool guiCreate(const ::clap::plugin* p, const char* api, bool floating) {
  return with(p, "gui create", false,
              [&](Instance& in) { return in.Editor().Create(api, floating); });
}

void guiDestroy(const ::clap::plugin* p) {
  withVoid(p, "gui destroy", [](Instance& in) { in.Editor().Destroy(); });
}

bool guiSetScale(const ::clap::plugin* p, double scale) {
  return with(p, "gui scale", false, [&](Instance& in) { return in.Editor().SetScale(scale); });
}

bool guiGetSize(const ::clap::plugin* p, uint32_t* w, uint32_t* h) {
  return with(p, "gui size", false, [&](Instance& in) { return in.Editor().Size(w, h); });
}

bool guiCanResize(const ::clap::plugin* p) {
  return with(p, "gui", false, [](Instance& in) { return in.Editor().CanResize(); });
}

bool guiResizeHints(const ::clap::plugin* p, ::clap::gui_resize_hints* hints) {
  return with(p, "gui", false, [&](Instance& in) { return in.Editor().ResizeHints(hints); });
}

bool guiAdjustSize(const ::clap::plugin* p, uint32_t* w, uint32_t* h) {
  return with(p, "gui", false, [&](Instance& in) { return in.Editor().AdjustSize(w, h); });
}

bool guiSetSize(const ::clap::plugin* p, uint32_t w, uint32_t h) {
  return with(p, "gui set size", false, [&](Instance& in) { return in.Editor().SetSize(w, h); });
}

bool guiSetParent(const ::clap::plugin* p, const ::clap::window* w) {
  return with(p, "gui set parent", false, [&](Instance& in) { return in.Editor().SetParent(w); });
}

// Floating windows are not offered.
bool guiSetTransient(const ::clap::plugin*, const ::clap::window*) { return false; }
// In CLAP the title suggestion concerns floating windows only, so it is ignored.
void guiSuggestTitle(const ::clap::plugin*, const char*) {}

bool guiShow(const ::clap::plugin* p) {
  return with(p, "gui show", false, [](Instance& in) { return in.Editor().Show(); });
}

bool guiHide(const ::clap::plugin* p) {
  return with(p, "gui hide", false, [](Instance& in) { return in.Editor().Hide(); });
}

const ::clap::plugin_gui kGui{guiIsAPISupported, guiPreferredAPI, guiCreate,    guiDestroy,
                              guiSetScale,       guiGetSize,      guiCanResize, guiResizeHints,
                              guiAdjustSize,     guiSetSize,      guiSetParent, guiSetTransient,
                              guiSuggestTitle,   guiShow,         guiHide};

void timerOnTimer(const ::clap::plugin* p, ::clap::id id) {
  // The id is the one the host handed out when the timer was registered, passed on unchanged.
  withVoid(p, "timer", [&](Instance& in) { in.Editor().OnTimer(id); });
}

void fdOnFD(const ::clap::plugin* p, int fd, uint32_t flags) {
  withVoid(p, "fd", [&](Instance& in) { in.Editor().OnFD(fd, flags); });
}

const ::clap::plugin_timer_support kTimerSupport{timerOnTimer};
const ::clap::plugin_posix_fd_support kPosixFDSupport{fdOnFD};

const void* pluginGetExtension(const ::clap::plugin* p, const char* id) {
  Instance* in = of(p);
  if (in == nullptr || id == nullptr) return nullptr;
  struct {
    const char* id;
    const void* table;
    // Marks tables that make sense only for an instance with an editor.
    bool editor;
  } const kTables[] = {
      {::clap::kExtAudioPorts, &kAudioPorts, false},
      {::clap::kExtParams, &kParams, false},
      {::clap::kExtState, &kState, false},
      {::clap::kExtLatency, &kLatency, false},
      {::clap::kExtTail, &kTail, false},
      {::clap::kExtRender, &kRender, false},
      {::clap::kExtRemoteControls, &kRemoteControls, false},
      {::clap::kExtRemoteControlsCompat, &kRemoteControls, false},
      {::clap::kExtGUI, &kGui, true},
      {::clap::kExtTimerSupport, &kTimerSupport, true},
      {::clap::kExtPosixFDSupport, &kPosixFDSupport, true},
  };
  // The remote-controls table is listed under two ids, so hosts asking by either name receive the
  // same functions. An id that matches no row falls through to null.
  for (const auto& t : kTables) {
    if (std::strcmp(id, t.id) != 0) continue;
    // Returning null tells the host that the extension is absent, so it does not try to open an
    // editor or deliver timer and descriptor events.
    if (t.editor && !in->HasEditor()) return nullptr;
    // Comparing the table address covers both remote-controls ids in one test. An instance without
    // pages reports no extension instead of an empty list.
    if (t.table == &kRemoteControls && in->PageCount() == 0) return nullptr;
    return t.table;
  }
  return nullptr;
}

// --- the factory ---

uint32_t factoryCount(const ::clap::plugin_factory*) {
  return static_cast<uint32_t>(Served().size());
}

const ::clap::plugin_descriptor* factoryDescriptor(const ::clap::plugin_factory*, uint32_t index) {
  const auto& s = Served();
  // With two served classes, indexes 0 and 1 give a descriptor and 2 gives null. The pointer leads
  // into the served class itself, so those entries must outlive the host's use of them.
  return index < s.size() ? &s[index]->descriptor : nullptr;
}

const ::clap::plugin* factoryCreate(const ::clap::plugin_factory*, const ::clap::host* host,
                                    const char* pluginID) {
  // Checked before any class is looked up, so nothing is created for a host with an incompatible
  // CLAP version.
  if (host == nullptr || pluginID == nullptr || !::clap::VersionIsCompatible(host->clap_version))
    return nullptr;
  for (const auto& cls : Served()) {
    if (std::strcmp(cls->info.ID.c_str(), pluginID) != 0) continue;
    try {
      Result<std::unique_ptr<Instance>> made = Instance::Create(*cls, host);
      // Create may report failure through its result or by throwing; the host sees null in both
      // cases.
      if (!made) return nullptr;
      // Ownership leaves the unique_ptr here. From now on the instance lives until the host calls
      // destroy on the record.
      Instance* in = made->release();
      ::clap::plugin& r = in->Record();
      r.desc = &cls->descriptor;
      // This is the link that of() follows back; without it the callbacks would find no instance
      // and give only their fallbacks.
      r.plugin_data = in;
      r.init = pluginInit;
      r.destroy = pluginDestroy;
      r.activate = pluginActivate;
      r.deactivate = pluginDeactivate;
      r.start_processing = pluginStartProcessing;
      r.stop_processing = pluginStopProcessing;
      r.reset = pluginReset;
      r.process = pluginProcess;
      r.get_extension = pluginGetExtension;
      r.on_main_thread = pluginOnMainThread;
      return &r;
    } catch (...) {
      return nullptr;
    }
  }
  return nullptr;
}

const ::clap::plugin_factory kFactory{factoryCount, factoryDescriptor, factoryCreate};

}  // namespace

// init and deinit are counted, so that a host (or a wrapper loading the same
// module) may call them more than once in pairs; the classes are served from
// the module's load, so there is nothing else to set up.
bool EntryInit(const char*) {
  std::lock_guard lock(entryMutex());
  ++entryCount;
  return true;
}

void EntryDeinit() {
  std::lock_guard lock(entryMutex());
  // A surplus deinit is ignored, so the count does not go below zero and a later init still starts
  // from 0. For example, init, init, deinit leaves 1.
  if (entryCount > 0) --entryCount;
}

const void* EntryGetFactory(const char* factoryID) {
  if (factoryID == nullptr) return nullptr;
  // Ids are compared by content, since the host passes its own string. The entry count plays no
  // part in the answer.
  if (std::strcmp(factoryID, ::clap::kPluginFactoryID) == 0) return &kFactory;
  return nullptr;
}

}  // namespace tessel::clap

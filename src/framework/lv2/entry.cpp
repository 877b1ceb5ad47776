/*
 * Publishes the served classes to an LV2 host as C function tables. serveClasses fills one
 * process-wide list, Descriptor and UIDescriptor hand out pointers into it, and the instantiate
 * functions find the class again from the pointer the host passes back. A successful instantiate
 * gives the host a raw Instance or UI pointer as its handle, which the other callbacks cast back
 * and the matching cleanup deletes. The list has to be filled before the host asks for
 * descriptors.
 */
#include "framework/lv2/entry.h"

#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

#include <cstring>
#include <deque>
#include <exception>
#include <memory>

#include "framework/lv2/features.h"
#include "framework/lv2/instance.h"
#include "framework/lv2/ui.h"

namespace tessel::lv2 {

namespace {

// One served class with the tables the host gets. A deque keeps their
// addresses fixed.
struct servedTables {
  // Owns the URI strings that dsp and ui point into, so an entry must stay where it is, with its
  // strings unchanged, once the tables are filled.
  ServedClass cls;
  LV2_Descriptor dsp{};
  LV2UI_Descriptor ui{};
};

// Never destroyed: a host may keep its descriptors, look them up again and
// instantiate from its exit handlers (or its audio thread may still run
// during exit), after the module's static destructors have run.
std::deque<servedTables>& served() {
  // Created on the first call, so it also works from a static initialiser in another source file,
  // whatever order those run in.
  static auto* s = new std::deque<servedTables>;
  return *s;
}

// Matches by address, not by URI: the host has to pass the very pointer that Descriptor returned,
// and a copy of the table finds nothing.
const servedTables* byDescriptor(const LV2_Descriptor* d) {
  for (const servedTables& s : served())
    if (&s.dsp == d) return &s;
  return nullptr;
}

const servedTables* byUIDescriptor(const LV2UI_Descriptor* d) {
  for (const servedTables& s : served())
    if (&s.ui == d) return &s;
  return nullptr;
}

// A failure the host cannot be told about otherwise goes to its log (or
// stderr) once, from the host thread that made the call.
void report(const HostFeatures& f, const ServedClass& c, const char* what, const Error& err) {
  f.LogError(c.info.Name, std::string(what) + ": " + err.Message());
}

// --- the plug-in table ---

LV2_Handle instantiate(const LV2_Descriptor* d, double rate, const char*,
                       const LV2_Feature* const* features) {
  const servedTables* s = byDescriptor(d);
  if (s == nullptr) return nullptr;
  const HostFeatures f(features);
  try {
    Result<std::unique_ptr<Instance>> in = Instance::Create(*s->cls.plugin, rate, f);
    if (!in) {
      report(f, s->cls, "instantiate", in.error());
      return nullptr;
    }
    // Ownership passes to the host here; cleanup takes it back.
    return in->release();
  } catch (const std::exception& e) {
    f.LogError(s->cls.info.Name, std::string("instantiate: ") + e.what());
  } catch (...) {
    f.LogError(s->cls.info.Name, "instantiate: unknown exception");
  }
  return nullptr;
}

void connectPort(LV2_Handle h, uint32_t port, void* data) {
  if (h != nullptr) static_cast<Instance*>(h)->Connect(port, data);
}

void activate(LV2_Handle h) {
  if (h == nullptr) return;
  try {
    Instance* in = static_cast<Instance*>(h);
    // LV2's activate returns nothing, so the log is the only way to tell of a failure. The
    // instance is then left inactive and its runs write silence.
    if (Error err = in->Activate()) in->Log().Error(in->Name(), err.Message());
  } catch (...) {
  }
}

void run(LV2_Handle h, uint32_t frames) {
  if (h == nullptr) return;
  try {
    static_cast<Instance*>(h)->Run(frames);
  } catch (...) {
  }
}

void deactivate(LV2_Handle h) {
  if (h == nullptr) return;
  try {
    // The returned Error is dropped. Deactivate clears the active flag before it asks the
    // processor, so later runs write silence even when the processor refuses.
    static_cast<Instance*>(h)->Deactivate();
  } catch (...) {
  }
}

// Needs no null check, since deleting null does nothing. An instance that is still active is
// deactivated by its destructor.
void cleanup(LV2_Handle h) {
  try {
    delete static_cast<Instance*>(h);
  } catch (...) {
  }
}

const void* extensionData(const char*) {
  // The host saves the control ports, and they are all there is: no state
  // interface, and no other extension.
  return nullptr;
}

// --- the UI table ---

LV2UI_Handle uiInstantiate(const LV2UI_Descriptor* d, const char* pluginURI, const char*,
                           LV2UI_Write_Function write, LV2UI_Controller controller,
                           LV2UI_Widget* widget, const LV2_Feature* const* features) {
  const servedTables* s = byUIDescriptor(d);
  if (s == nullptr) return nullptr;
  const HostFeatures f(features);
  // A UI table serves only the plug-in of its own entry, because the UI is built from that entry's
  // plugin. The null test comes first, as a std::string must not be compared with a null pointer.
  if (pluginURI == nullptr || s->cls.uri != pluginURI) {
    f.LogError(s->cls.info.Name, "ui instantiate: not this plug-in's UI");
    return nullptr;
  }
  try {
    Result<std::unique_ptr<UI>> ui = UI::Create(*s->cls.plugin, write, controller, f);
    if (!ui) {
      report(f, s->cls, "ui instantiate", ui.error());
      return nullptr;
    }
    // Done while the unique_ptr still owns the UI, so that an exception here frees it; only
    // release hands it to the host.
    if (widget != nullptr) *widget = reinterpret_cast<LV2UI_Widget>((*ui)->Widget());
    return ui->release();
  } catch (const std::exception& e) {
    f.LogError(s->cls.info.Name, std::string("ui instantiate: ") + e.what());
  } catch (...) {
    f.LogError(s->cls.info.Name, "ui instantiate: unknown exception");
  }
  return nullptr;
}

void uiCleanup(LV2UI_Handle h) {
  try {
    delete static_cast<UI*>(h);
  } catch (...) {
  }
}

void uiPortEvent(LV2UI_Handle h, uint32_t port, uint32_t size, uint32_t format,
                 const void* buffer) {
  if (h == nullptr || buffer == nullptr) return;
  try {
    static_cast<UI*>(h)->PortEvent(port, size, format, buffer);
  } catch (...) {
  }
}

// A non-zero result tells an LV2 host that the UI is closed and needs no more idle calls, so a
// null handle and an exception both end the idling.
int uiIdle(LV2UI_Handle h) {
  if (h == nullptr) return 1;
  try {
    return static_cast<UI*>(h)->Idle();
  } catch (...) {
    return 1;
  }
}

int uiHostResize(LV2UI_Feature_Handle h, int width, int height) {
  if (h == nullptr) return 1;
  try {
    return static_cast<UI*>(h)->HostResize(width, height);
  } catch (...) {
    return 1;
  }
}

// No option can be read back: whatever is asked for, the answer is the unknown error.
uint32_t uiOptionsGet(LV2_Handle, LV2_Options_Option*) { return LV2_OPTIONS_ERR_UNKNOWN; }

// The handle is a UI although its type says LV2_Handle, because the host reaches this table only
// through uiExtensionData.
uint32_t uiOptionsSet(LV2_Handle h, const LV2_Options_Option* options) {
  if (h == nullptr || options == nullptr) return LV2_OPTIONS_ERR_UNKNOWN;
  try {
    return static_cast<UI*>(h)->SetOptions(options);
  } catch (...) {
    return LV2_OPTIONS_ERR_UNKNOWN;
  }
}

const LV2UI_Idle_Interface kIdle{uiIdle};
// The handle in the table stays null: for a resize table that the UI provides, the host passes the
// UI's own handle as the first argument.
const LV2UI_Resize kResize{nullptr, uiHostResize};
const LV2_Options_Interface kOptions{uiOptionsGet, uiOptionsSet};

// The tables returned are constants shared by all UIs; what belongs to one UI comes in through the
// handle of each call.
const void* uiExtensionData(const char* uri) {
  if (uri == nullptr) return nullptr;
  if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &kIdle;
  if (std::strcmp(uri, LV2_UI__resize) == 0) return &kResize;
  if (std::strcmp(uri, LV2_OPTIONS__interface) == 0) return &kOptions;
  return nullptr;
}

}  // namespace

void serveClasses(std::vector<ServedClass> classes) {
  std::deque<servedTables>& s = served();
  // Ends the life of every descriptor handed out before, so no host may still hold one when the
  // classes are replaced.
  s.clear();
  for (ServedClass& c : classes) {
    servedTables& t = s.emplace_back();
    // The move must come before the c_str calls below. A short string keeps its characters inside
    // the object, so a pointer taken from c would not follow them into t.cls.
    t.cls = std::move(c);
    t.dsp = {t.cls.uri.c_str(), instantiate, connectPort,  activate, run,
             deactivate,        cleanup,     extensionData};
    t.ui = {t.cls.uiURI.c_str(), uiInstantiate, uiCleanup, uiPortEvent, uiExtensionData};
  }
}

// A host counts up from 0 until it gets null: with two classes, 0 and 1 give tables and 2 ends the
// search.
const LV2_Descriptor* Descriptor(uint32_t index) {
  const std::deque<servedTables>& s = served();
  return index < s.size() ? &s[index].dsp : nullptr;
}

const LV2UI_Descriptor* UIDescriptor(uint32_t index) {
  const std::deque<servedTables>& s = served();
  return index < s.size() ? &s[index].ui : nullptr;
}

}  // namespace tessel::lv2

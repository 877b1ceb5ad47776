// A host written in C++ whose own code throws while the module is calling
// it: the exception starts in the host's run-time and unwinds through the
// module's frames, whose handlers (the module's own copy of the C++
// run-time) must catch it as they catch the module's own exceptions. Run as
// a program of its own, since the outcome may depend on what the module did
// before in the process.
//
//   foreign_exception_host <form> <order>
//     form   vst3   setState with a host stream whose read throws; the
//                   boundary must answer kResultFalse and log the panic
//            lv2    instantiate with a host urid:map that throws; the
//                   module must answer with no instance
//     order  first      the host's exception is the first one in the module
//            after-own  the module has thrown and caught one of its own
//                       before (a failed allocation)
//
// Exits with 0 when the module caught the host's exception and answered as
// documented, 1 when it answered otherwise; an abort is a signal.
#include <dlfcn.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "allocation_counter.h"
#include "support/memory_stream.h"
#include "support/module.h"
#include "support/ref.h"
#include "vst3/vst3.h"

namespace {

using testhost::Ref;

int fail(const char* what) {
  std::fprintf(stderr, "foreign_exception_host: %s\n", what);
  return 1;
}

// Standard error captured into a pipe while `body` runs; returns its text.
template <class F>
std::string capturingStderr(F&& body) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  dup2(fds[1], STDERR_FILENO);
  close(fds[1]);
  body();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  return text;
}

int runVST3(bool ownFirst) {
  auto loaded = testhost::Module::Load(QUARRION_MODULE_PATH);
  if (!loaded) return fail(loaded.error().c_str());
  Ref<vst3::IPluginFactory> factory = loaded->Factory();
  if (!factory) return fail("no factory");
  vst3::PClassInfo info{};
  if (factory->vtbl->getClassInfo(factory.get(), 0, &info) != vst3::kResultOk)
    return fail("getClassInfo");
  auto create = [&](void** obj) {
    return factory->vtbl->createInstance(
        factory.get(), reinterpret_cast<const char*>(info.cid.data()),
        reinterpret_cast<const char*>(vst3::IComponent::iid.data()), obj);
  };
  void* obj = nullptr;
  if (ownFirst) {
    // The module's own exception: an allocation that fails inside it.
    capturingStderr([&] {
      alloccount::FailNext(1);
      create(&obj);
      alloccount::FailNext(0);
    });
    if (obj != nullptr) return fail("createInstance succeeded with a failed allocation");
  }
  if (create(&obj) != vst3::kResultOk) return fail("createInstance");
  auto component = Ref<vst3::IComponent>::Adopt(static_cast<vst3::IComponent*>(obj));
  if (component->vtbl->initialize(component.get(), nullptr) != vst3::kResultOk)
    return fail("initialize");

  testhost::MemoryStream saved;
  if (component->vtbl->getState(component.get(), saved.get()) != vst3::kResultOk)
    return fail("getState");
  testhost::MemoryStream throwing(saved.Bytes(), {.throwOnRead = true});
  vst3::tresult r = vst3::kResultOk;
  const std::string log =
      capturingStderr([&] { r = component->vtbl->setState(component.get(), throwing.get()); });
  if (r != vst3::kResultFalse) return fail("setState did not answer kResultFalse");
  if (log.find("tessel: panic in FwComponentSetState: host stream failed\n") == std::string::npos)
    return fail(("no panic line in the log: " + log).c_str());

  // The instance is still usable.
  testhost::MemoryStream good(saved.Bytes());
  if (component->vtbl->setState(component.get(), good.get()) != vst3::kResultOk)
    return fail("setState after the host's exception");
  if (component->vtbl->terminate(component.get()) != vst3::kResultOk) return fail("terminate");
  return 0;
}

// --- LV2 ---

uint32_t throwingMap(LV2_URID_Map_Handle, const char*) {
  throw std::runtime_error("host map failed");
}

int logged = 0;
int countingPrintf(LV2_Log_Handle, LV2_URID, const char*, ...) { return ++logged; }
int countingVprintf(LV2_Log_Handle, LV2_URID, const char*, va_list) { return ++logged; }

int runLV2(bool ownFirst) {
  void* so = dlopen(QUARRION_LV2_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  if (so == nullptr) return fail(dlerror());
  auto entry = reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(so, "lv2_descriptor"));
  if (entry == nullptr) return fail("no lv2_descriptor");
  const LV2_Descriptor* d = entry(0);
  if (d == nullptr) return fail("no descriptor");

  const LV2_Feature* none[] = {nullptr};
  if (ownFirst) {
    LV2_Handle h = nullptr;
    capturingStderr([&] {
      alloccount::FailNext(1);
      h = d->instantiate(d, 48000, "/", none);
      alloccount::FailNext(0);
    });
    if (h != nullptr) return fail("instantiate succeeded with a failed allocation");
  }

  // The options ask for the map, which throws; so does the log, which needs
  // the map for its message type.
  LV2_URID_Map map{nullptr, throwingMap};
  LV2_Log_Log hostLog{nullptr, countingPrintf, countingVprintf};
  const int32_t block = 512;
  const LV2_Options_Option options[] = {
      {LV2_OPTIONS_INSTANCE, 0, 1, sizeof block, 2, &block},
      {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
  };
  const LV2_Feature mapFeature{LV2_URID__map, &map};
  const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
  const LV2_Feature logFeature{LV2_LOG__log, &hostLog};
  const LV2_Feature* features[] = {&mapFeature, &optionsFeature, &logFeature, nullptr};
  LV2_Handle h = reinterpret_cast<LV2_Handle>(1);
  const std::string log = capturingStderr([&] { h = d->instantiate(d, 48000, "/", features); });
  if (h != nullptr) return fail("instantiate with a throwing map gave an instance");
  if (log.find("host map failed") == std::string::npos)
    return fail(("the reason is not in the log: " + log).c_str());

  // And the module still serves a host that behaves.
  h = d->instantiate(d, 48000, "/", none);
  if (h == nullptr) return fail("instantiate after the host's exception");
  d->cleanup(h);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string form = argc == 3 ? argv[1] : "";
  const std::string order = argc == 3 ? argv[2] : "";
  if ((form != "vst3" && form != "lv2") || (order != "first" && order != "after-own")) {
    std::fprintf(stderr, "usage: foreign_exception_host vst3|lv2 first|after-own\n");
    return 2;
  }
  const bool ownFirst = order == "after-own";
  return form == "vst3" ? runVST3(ownFirst) : runLV2(ownFirst);
}

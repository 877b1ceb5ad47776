// The LV2 form of exit_host.cpp: a host that lets go of the plug-in only in
// its last moments, after the module's own static objects have been
// destroyed (they were constructed after the host's, when the module was
// loaded). Every call into the module must still work: the descriptors the
// host holds, a late instance, the UI descriptor.
//
//   lv2_exit_host <when>
//     when  static  a static object releases everything in its destructor,
//                   after main returns
//           atexit  an atexit handler registered before the module was
//                   loaded does
//
// Exits with 0 when every late call answered as a host expects, else with 1
// and a line per wrong answer on standard error; a crash is a signal. Run
// it with GLIBC_TUNABLES=glibc.malloc.perturb=170 so that a read of memory
// the module freed at exit shows.
#include <dlfcn.h>
#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBlock = 256;
// More than the plug-in has; the module ignores the ports it does not have.
constexpr uint32_t kPorts = 64;

class Host {
 public:
  Host() = default;
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  ~Host() { Close(); }

  // Loads the module and starts one running instance, as a host shows a
  // plug-in.
  bool Open() {
    so_ = dlopen(QUARRION_LV2_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (so_ == nullptr) return fail(dlerror());
    dsp_ = reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(so_, "lv2_descriptor"));
    ui_ = reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(dlsym(so_, "lv2ui_descriptor"));
    if (dsp_ == nullptr || ui_ == nullptr) return fail("entry points");
    descriptor_ = dsp_(0);
    if (descriptor_ == nullptr || descriptor_->URI == nullptr) return fail("lv2_descriptor(0)");
    uri_ = descriptor_->URI;
    const LV2UI_Descriptor* u = ui_(0);
    if (u == nullptr || u->URI == nullptr) return fail("lv2ui_descriptor(0)");
    uiURI_ = u->URI;
    instance_ = start(descriptor_);
    if (instance_ == nullptr) return fail("instantiate");
    open_ = true;
    return true;
  }

  // What a host does when it closes: one more block, the instance stopped
  // and released, the descriptors asked again and a late instance run. A
  // wrong answer ends the process with status 1 (exit handlers are
  // running, so it must not return to them).
  void Close() {
    if (!open_) return;
    open_ = false;
    // The descriptor the host kept from the start.
    expect(descriptor_->URI != nullptr && uri_ == descriptor_->URI, "kept descriptor's URI");
    descriptor_->run(instance_, kBlock);
    expect(finite(), "output of the last block");
    descriptor_->deactivate(instance_);
    descriptor_->cleanup(instance_);

    const LV2_Descriptor* again = dsp_(0);
    expect(again == descriptor_, "lv2_descriptor(0) after exit");
    expect(dsp_(1) == nullptr, "lv2_descriptor(1)");
    const LV2UI_Descriptor* u = ui_(0);
    expect(u != nullptr && u->URI != nullptr && uiURI_ == u->URI, "lv2ui_descriptor(0)");
    if (u != nullptr) expect(u->extension_data(LV2_UI__idleInterface) != nullptr, "idle interface");
    // A host may still create an instance on its way out.
    if (again != nullptr) {
      LV2_Handle late = start(again);
      expect(late != nullptr, "late instantiate");
      if (late != nullptr) {
        again->deactivate(late);
        again->cleanup(late);
      }
    }
    dlclose(so_);
    if (failed_) std::_Exit(1);
  }

 private:
  bool fail(const char* what) {
    std::fprintf(stderr, "lv2_exit_host: %s\n", what);
    return false;
  }
  void expect(bool ok, const char* what) {
    if (!ok) failed_ = !fail(what);
  }
  bool finite() const {
    for (const auto& port : buffers_)
      for (float x : port)
        if (!std::isfinite(x)) return false;
    return true;
  }

  LV2_Handle start(const LV2_Descriptor* d) {
    const LV2_Feature* none[] = {nullptr};
    LV2_Handle h = d->instantiate(d, 48000, "/", none);
    if (h == nullptr) return nullptr;
    for (uint32_t p = 0; p < kPorts; ++p) {
      for (uint32_t i = 0; i < kBlock; ++i)
        buffers_[p][i] = 0.25f * static_cast<float>(std::sin(0.05 * i));
      d->connect_port(h, p, buffers_[p].data());
    }
    d->activate(h);
    d->run(h, kBlock);
    return h;
  }

  void* so_ = nullptr;
  const LV2_Descriptor* (*dsp_)(uint32_t) = nullptr;
  const LV2UI_Descriptor* (*ui_)(uint32_t) = nullptr;
  const LV2_Descriptor* descriptor_ = nullptr;
  LV2_Handle instance_ = nullptr;
  std::string uri_, uiURI_;
  std::array<std::array<float, kBlock>, kPorts> buffers_{};
  bool open_ = false;
  bool failed_ = false;
};

// Constructed before main, so destroyed after the module's static objects.
Host staticHost;
// The atexit case's host; never destroyed by the language.
Host* exitHandlerHost = nullptr;

void closeFromExitHandler() { exitHandlerHost->Close(); }

}  // namespace

int main(int argc, char** argv) {
  const std::string when = argc == 2 ? argv[1] : "";
  if (when != "static" && when != "atexit") {
    std::fprintf(stderr, "usage: lv2_exit_host static|atexit\n");
    return 2;
  }
  Host* host = &staticHost;
  if (when == "atexit") {
    // Registered before the module loads, so it runs after the module's
    // static destructors.
    exitHandlerHost = new Host;
    std::atexit(closeFromExitHandler);
    host = exitHandlerHost;
  }
  if (!host->Open()) std::_Exit(1);
  return 0;
}

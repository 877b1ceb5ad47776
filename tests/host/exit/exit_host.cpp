// A host that lets go of the plug-in only in its last moments, as hosts do
// whose application object is a static, or that clean up from an exit
// handler: by then the module's own static objects have been destroyed
// (they were constructed after the host's, when the module was loaded), and
// every call into the module must still work or fail as documented.
//
//   exit_host <when> <view>
//     when  static       a static object releases everything in its
//                        destructor, after main returns
//           atexit       an atexit handler registered before the module
//                        was loaded does
//           module-exit  as static, with ModuleExit already called by main
//     view  attached     the editor open in a window of the host's (DISPLAY
//                        names the X server)
//           unattached   the view created and never attached
//
// Exits with 0 when every late call answered as a host expects, else with 1
// and a line per wrong answer on standard error; a crash is a signal.
#include <xcb/xcb.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "support/component_handler.h"
#include "support/memory_stream.h"
#include "support/module.h"
#include "support/plug_frame.h"
#include "support/process_block.h"
#include "support/ref.h"
#include "vst3/vst3.h"

namespace {

using testhost::Ref;
using vst3::kResultFalse;
using vst3::kResultOk;

constexpr vst3::ParamID kFrequency = 0;
constexpr vst3::ParamID kUnknown = 9999;
constexpr double kSetValue = 0.25;
constexpr int32_t kBlock = 256;

class Host {
 public:
  Host() = default;
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  ~Host() { Close(); }

  // Loads the module and starts one instance with its controller and view
  // (attached to a window of ours when `attach`), as a host shows a plug-in.
  bool Open(bool attach) {
    auto loaded = testhost::Module::Load(QUARRION_MODULE_PATH);
    if (!loaded) return fail(loaded.error().c_str());
    module_.emplace(std::move(*loaded));
    if (!module_->Enter()) return fail("ModuleEntry");
    factory_ = module_->Factory();
    if (!factory_) return fail("no factory");
    vst3::PClassInfo info{};
    if (factory_->vtbl->getClassInfo(factory_.get(), 0, &info) != kResultOk)
      return fail("getClassInfo");
    std::memcpy(cid_, info.cid.data(), sizeof cid_);
    component_ = create(vst3::IComponent::iid.data());
    if (!component_) return fail("createInstance");
    processor_ = testhost::Query<vst3::IAudioProcessor>(component_.get());
    controller_ = testhost::Query<vst3::IEditController>(component_.get());
    if (!processor_ || !controller_) return fail("missing interfaces");

    if (component_->vtbl->initialize(component_.get(), nullptr) != kResultOk)
      return fail("initialize");
    vst3::ProcessSetup setup = testhost::MakeSetup(48000, kBlock);
    if (processor_->vtbl->setupProcessing(processor_.get(), &setup) != kResultOk)
      return fail("setupProcessing");
    if (component_->vtbl->setActive(component_.get(), 1) != kResultOk) return fail("setActive");
    if (processor_->vtbl->setProcessing(processor_.get(), 1) != kResultOk)
      return fail("setProcessing");
    if (process() != kResultOk) return fail("process");
    if (controller_->vtbl->setComponentHandler(controller_.get(), handler_.get()) != kResultOk)
      return fail("setComponentHandler");
    if (controller_->vtbl->setParamNormalized(controller_.get(), kFrequency, kSetValue) !=
        kResultOk)
      return fail("setParamNormalized");
    // Refused with an error value the module keeps for the life of the process.
    if (controller_->vtbl->setParamNormalized(controller_.get(), kUnknown, 0.5) != kResultFalse)
      return fail("setParamNormalized of an unknown parameter");

    view_ = Ref<vst3::IPlugView>::Adopt(controller_->vtbl->createView(controller_.get(), "editor"));
    if (!view_) return fail("createView");
    if (view_->vtbl->setFrame(view_.get(), frame_.get()) != kResultOk) return fail("setFrame");
    if (attach) {
      if (!openWindow()) return fail("no X server");
      if (view_->vtbl->attached(view_.get(), reinterpret_cast<void*>(uintptr_t{window_}),
                                "X11EmbedWindowID") != kResultOk)
        return fail("attached");
      attached_ = true;
      // The editor shows itself on its first ticks.
      for (int i = 0; i < 3; ++i) frame_.runLoop().FireTimers();
      if (frame_.runLoop().ActiveTimers().empty()) return fail("no editor timer");
    }
    open_ = true;
    return true;
  }

  // ModuleExit, as a host calls it when it is done with the module.
  bool ExitModule() { return module_ && module_->Exit(); }

  // What a host does when it closes the plug-in: a last change of a value
  // and one more turn of its run loop (the open editor redraws), the view
  // removed and released, the instance stopped and released, then the
  // factory. Every answer is checked; a wrong one ends the process with
  // status 1 (exit handlers are running, so it must not return to them).
  void Close() {
    if (!open_) return;
    open_ = false;
    vst3::IEditController* c = controller_.get();
    expect(c->vtbl->getParamNormalized(c, kFrequency) == kSetValue, "getParamNormalized");
    expect(c->vtbl->setParamNormalized(c, kFrequency, 0.75) == kResultOk, "setParamNormalized");
    if (attached_) frame_.runLoop().FireTimers();
    expect(view_->vtbl->removed(view_.get()) == (attached_ ? kResultOk : kResultFalse), "removed");
    expect(view_->vtbl->removed(view_.get()) == kResultFalse, "removed twice");
    expect(frame_.runLoop().ActiveTimers().empty(), "timers left after removed");
    expect(view_.Reset() == 0, "view release");

    vst3::String128 text{};
    expect(c->vtbl->getParamStringByValue(c, kFrequency, 0.5, text) == kResultOk,
           "getParamStringByValue");
    expect(c->vtbl->setParamNormalized(c, kUnknown, 0.5) == kResultFalse,
           "setParamNormalized of an unknown parameter");
    testhost::MemoryStream state;
    expect(component_->vtbl->getState(component_.get(), state.get()) == kResultOk, "getState");
    expect(!state.Bytes().empty(), "getState wrote nothing");
    expect(process() == kResultOk, "process");

    // A host may still create an instance on its way out.
    Ref<vst3::IComponent> late = create(vst3::IComponent::iid.data());
    expect(static_cast<bool>(late), "createInstance");
    if (late) expect(late.Reset() == 0, "release of the late instance");

    expect(processor_->vtbl->setProcessing(processor_.get(), 0) == kResultOk, "setProcessing");
    expect(component_->vtbl->setActive(component_.get(), 0) == kResultOk, "setActive");
    expect(component_->vtbl->terminate(component_.get()) == kResultOk, "terminate");
    controller_.Reset();
    processor_.Reset();
    expect(component_.Reset() == 0, "final release");
    expect(handler_.RefCount() == 1, "component handler still held");
    expect(frame_.RefCount() == 1, "frame still held");
    expect(factory_.Reset() == 0, "factory release");
    module_.reset();
    if (conn_ != nullptr) xcb_disconnect(conn_);
    conn_ = nullptr;
    if (failed_) std::_Exit(1);
  }

 private:
  bool fail(const char* what) {
    std::fprintf(stderr, "exit_host: %s\n", what);
    return false;
  }
  void expect(bool ok, const char* what) {
    if (!ok) failed_ = !fail(what);
  }

  Ref<vst3::IComponent> create(const uint8_t* iid) {
    void* obj = nullptr;
    factory_->vtbl->createInstance(factory_.get(), reinterpret_cast<const char*>(cid_),
                                   reinterpret_cast<const char*>(iid), &obj);
    return Ref<vst3::IComponent>::Adopt(static_cast<vst3::IComponent*>(obj));
  }

  vst3::tresult process() {
    block_.FillInput(0.5f);
    return processor_->vtbl->process(processor_.get(), block_.get());
  }

  // A mapped top-level window standing for the host's editor frame.
  bool openWindow() {
    conn_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn_)) return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    window_ = xcb_generate_id(conn_);
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 800, 400, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(conn_, window_);
    free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
    return !xcb_connection_has_error(conn_);
  }

  // Declared first, so they are gone last.
  testhost::ComponentHandler handler_;
  testhost::PlugFrame frame_;
  testhost::ProcessBlock block_{kBlock};
  std::optional<testhost::Module> module_;
  uint8_t cid_[16] = {};
  Ref<vst3::IPluginFactory> factory_;
  Ref<vst3::IComponent> component_;
  Ref<vst3::IAudioProcessor> processor_;
  Ref<vst3::IEditController> controller_;
  Ref<vst3::IPlugView> view_;
  xcb_connection_t* conn_ = nullptr;
  xcb_window_t window_ = 0;
  bool attached_ = false;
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
  const std::string when = argc == 3 ? argv[1] : "";
  const std::string view = argc == 3 ? argv[2] : "";
  if ((when != "static" && when != "atexit" && when != "module-exit") ||
      (view != "attached" && view != "unattached")) {
    std::fprintf(stderr, "usage: exit_host static|atexit|module-exit attached|unattached\n");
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
  // A host that could not even start the plug-in has nothing to show here.
  if (!host->Open(view == "attached")) std::_Exit(1);
  if (when == "module-exit" && !host->ExitModule()) {
    std::fprintf(stderr, "exit_host: ModuleExit\n");
    std::_Exit(1);
  }
  return 0;
}

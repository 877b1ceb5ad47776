/*
 * Takes one picture of a plug-in's editor, from loading the bundle to writing the PNG. Run creates
 * the instance and its view, opens a window of the view's scaled size, hands over the frame,
 * attaches the view and runs the requested ticks. It then reads the window until the picture
 * settles, detaches the view and writes the file. The first failure ends the run, and nothing is
 * written unless the view was removed cleanly and left no timers or handlers behind.
 */
#include "snapshot/snapshot.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "host/instance.h"
#include "host/module.h"
#include "snapshot/host_frame.h"
#include "snapshot/parent_window.h"
#include "snapshot/png_file.h"

namespace quarrion::snapshot {

using tessel::Error;
using tessel::Fail;

namespace {

Error refused(const std::string& call, vst3::tresult r) {
  return Error::New(call + " failed with " + host::ResultName(r));
}

std::string sizeText(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// The host's reference on the view: released (which removes an attached
// view) before the window, the frame and the instance go.
struct ViewRef {
  vst3::IPlugView* view = nullptr;
  // Set once setFrame has succeeded, so the destructor takes back only a frame that the view
  // accepted.
  bool framed = false;
  ~ViewRef() {
    if (view == nullptr) return;
    if (framed) view->vtbl->setFrame(view, nullptr);
    view->vtbl->release(view);
  }
};

}  // namespace

tessel::Result<void> Run(const Options& o) {
  auto module = host::Module::Load(o.bundle);
  if (!module) return Fail(module.error());
  auto cls = (*module)->AudioClass();
  if (!cls) return Fail(cls.error());
  auto instance = host::Instance::Create(**module, *cls);
  if (!instance) return Fail(instance.error());
  vst3::IEditController* controller = (*instance)->controller();

  // Declared before the view: the view holds the frame until it is released.
  HostFrame frame;
  // Locals are destroyed in reverse order: the view goes first, then the window, the frame, the
  // instance and the module. Moving a declaration changes that.
  std::unique_ptr<ParentWindow> window;
  ViewRef ref;
  ref.view = controller->vtbl->createView(controller, vst3::ViewType::kEditor);
  vst3::IPlugView* view = ref.view;
  if (view == nullptr) return Fail(Error::New("the plug-in offers no editor view"));
  if (view->vtbl->isPlatformTypeSupported(view, vst3::kPlatformTypeX11EmbedWindowID) !=
      vst3::kResultTrue) {
    return Fail(Error::New("the editor view does not support X11EmbedWindowID"));
  }
  vst3::ViewRect rect{};
  if (const auto r = view->vtbl->getSize(view, &rect); r != vst3::kResultOk) {
    return Fail(refused("getSize", r));
  }
  // Widened to 64 bits before subtracting, so extreme coordinates cannot overflow.
  const int64_t width = int64_t{rect.right} - rect.left, height = int64_t{rect.bottom} - rect.top;
  if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX) {
    return Fail(Error::New("the editor view's size is " + std::to_string(width) + "x" +
                           std::to_string(height)));
  }
  const double scale = o.scale.value_or(1);
  // Rounded to the nearest pixel: 801 wide at 1.5 is 1201.5 and becomes 1202. A result of 0, as
  // from 1 pixel at 0.25, is raised to 1 when the window is opened.
  const double scaledW = std::round(static_cast<double>(width) * scale);
  const double scaledH = std::round(static_cast<double>(height) * scale);
  // Tested while still a double, since converting a value too large for int would be undefined.
  if (scaledW > INT32_MAX || scaledH > INT32_MAX) {
    return Fail(Error::New("a window of " + std::to_string(width) + "x" + std::to_string(height) +
                           " pixels times " + std::to_string(scale) + " is beyond X11's sizes"));
  }
  auto opened = ParentWindow::Open(static_cast<int>(std::max(1.0, scaledW)),
                                   static_cast<int>(std::max(1.0, scaledH)));
  if (!opened) return Fail(opened.error());
  window = std::move(*opened);

  // Comes before attached, so the view can already reach the run loop through the frame while it
  // attaches.
  if (const auto r = view->vtbl->setFrame(view, frame.frame()); r != vst3::kResultOk) {
    return Fail(refused("setFrame", r));
  }
  ref.framed = true;
  // A size the view asks for: the window follows, then the view is told.
  auto applyResize = [&]() -> tessel::Result<void> {
    // Taking the request clears it, so each one is applied once; without one this does nothing.
    auto asked = frame.TakeResize();
    if (!asked) return {};
    const int w = asked->right - asked->left, h = asked->bottom - asked->top;
    if (auto r = window->Resize(w, h); !r) return r;
    if (const auto r = view->vtbl->onSize(view, &*asked); r != vst3::kResultOk) {
      return Fail(refused("onSize(" + sizeText(w, h) + ")", r));
    }
    return {};
  };
  if (o.scale) {
    void* support = nullptr;
    if (view->vtbl->queryInterface(view, vst3::IPlugViewContentScaleSupport::iid.data(),
                                   &support) != vst3::kResultOk ||
        support == nullptr) {
      return Fail(Error::New("the editor view does not support content scaling"));
    }
    auto* scaling = static_cast<vst3::IPlugViewContentScaleSupport*>(support);
    const auto r = scaling->vtbl->setContentScaleFactor(scaling, static_cast<float>(scale));
    // The query's reference is given back right after the one call, ahead of the result test, so
    // both outcomes release it.
    scaling->vtbl->release(scaling);
    if (r != vst3::kResultOk) {
      char factor[32];
      std::snprintf(factor, sizeof factor, "%g", scale);
      return Fail(refused(std::string("setContentScaleFactor(") + factor + ")", r));
    }
    // The view may answer the new scale with a resize request, which is settled before it is
    // attached.
    if (auto r2 = applyResize(); !r2) return Fail(r2.error());
  }

  // The platform type passes the X window id itself in the pointer argument, not the address of
  // one.
  const auto parent = reinterpret_cast<void*>(static_cast<uintptr_t>(window->id()));
  if (const auto r = view->vtbl->attached(view, parent, vst3::kPlatformTypeX11EmbedWindowID);
      r != vst3::kResultOk) {
    return Fail(refused("attached", r));
  }
  for (int i = 0; i < o.ticks; ++i) {
    window->Pump();
    // Requests made while attaching or in the previous tick are applied before the next tick; the
    // call after the loop picks up those of the last.
    if (auto r = applyResize(); !r) return Fail(r.error());
    frame.Tick();
  }
  window->Pump();
  if (auto r = applyResize(); !r) return Fail(r.error());
  // The editor draws over a connection of its own, which the server may serve
  // after ours: read until two reads agree, so the picture is the settled one.
  auto image = window->Read();
  // Up to 50 further reads, 10 ms apart, so at least half a second if the picture keeps changing;
  // the latest read is then used as it is. A failed first read skips the loop and is reported
  // below it.
  for (int tries = 0; image && tries < 50; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto again = window->Read();
    if (!again) return Fail(again.error());
    const bool settled = again->rgba == image->rgba;
    image = std::move(again);
    if (settled) break;
  }
  if (!image) return Fail(image.error());

  if (const auto r = view->vtbl->removed(view); r != vst3::kResultOk) {
    return Fail(refused("removed", r));
  }
  // Checked after removed, when the view should have unregistered all it had; a leftover entry
  // fails the run before the PNG is written.
  if (frame.timers() != 0 || frame.eventHandlers() != 0) {
    return Fail(Error::New("the editor left " + std::to_string(frame.timers()) + " timers and " +
                           std::to_string(frame.eventHandlers()) +
                           " event handlers registered after removed"));
  }
  return WritePNG(o.output, image->rgba, image->width, image->height);
}

}  // namespace quarrion::snapshot

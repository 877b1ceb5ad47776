/*
 * Carries the host's view calls to the editor and the editor's requests back to the host. attach
 * moves the state from detached through attaching to attached, and remove goes back through
 * removing; timers and descriptor watches start only while attaching or attached. Bridges and
 * ticks share one handle table, so the native side is given numbers to look up. Calls into the
 * editor go through a local copy of the shared pointer, because destroy may run inside such a call
 * and clear both view and native.
 */
#include "framework/vst3/wrapper_view.h"

#include <exception>
#include <limits>
#include <string>
#include <utility>

#include "bridge/view.h"
#include "framework/format/format.h"
#include "framework/plugin/host_call_observer.h"
#include "framework/vst3/component.h"
#include "framework/vst3/editor_parameters.h"
#include "framework/vst3/registry.h"
#include "framework/vst3/wrapper.h"

namespace tessel::plugin {

namespace {

// Never destroyed (see ProcessTable).
constinit ProcessTable<viewObject> viewTable;
constinit HandleTable<viewObject>& handles = viewTable.table;

constexpr int64_t kMaxCoordinate = std::numeric_limits<int32_t>::max();
constexpr int64_t kMinCoordinate = std::numeric_limits<int32_t>::min();

bool in32(int64_t v) { return v >= kMinCoordinate && v <= kMaxCoordinate; }

void trace(const componentImpl* c, std::string_view method) {
  if (c != nullptr) traceHostCall(c->hostCallObserver(), method);
}

}  // namespace

HandleTable<viewObject>& viewHandles() { return handles; }

// The handle of a timer tick also gives null here, since the table holds both kinds and the cast
// accepts only a bridge.
std::shared_ptr<editorViewBridge> lookupView(uintptr_t handle) {
  return std::dynamic_pointer_cast<editorViewBridge>(handles.Lookup(handle));
}

EditorContext editorViewBridge::newContext(componentWrapper& wrapper,
                                           const std::shared_ptr<editorViewBridge>& bridge) {
  EditorContext ctx;
  ctx.Parameters = instanceEditorParameters(wrapper.id);
  // The editor may keep its context longer than the view lives: the
  // callbacks hold the bridge and the instance weakly.
  std::weak_ptr<editorViewBridge> weak = bridge;
  ctx.resize = [weak](EditorSize size) -> Error {
    std::shared_ptr<editorViewBridge> b = weak.lock();
    if (!b) return ErrNotImplemented();
    return b->requestResize(size);
  };
  ctx.startTimer = [weak](std::chrono::nanoseconds interval,
                          std::function<void()> tick) -> Result<StopTimer> {
    if (!tick || interval.count() <= 0) return Fail(ErrInvalidArgument());
    std::shared_ptr<editorViewBridge> b = weak.lock();
    if (!b) return Fail(ErrNotImplemented());
    return b->startTimer(interval, std::move(tick));
  };
  ctx.watchDescriptor = [weak](int fd, std::function<void()> ready) -> Result<StopTimer> {
    if (!ready || fd < 0) return Fail(ErrInvalidArgument());
    std::shared_ptr<editorViewBridge> b = weak.lock();
    if (!b) return Fail(ErrNotImplemented());
    return b->watchDescriptor(fd, std::move(ready));
  };
  // Captures the id instead of the wrapper reference, which may be gone when the editor calls. The
  // lookup then finds nothing and the call reports ErrNotImplemented.
  ctx.markDirty = [id = wrapper.id]() -> Error {
    std::shared_ptr<componentWrapper> w = lookupComponent(id);
    if (!w) return ErrNotImplemented();
    return w->markEditorDirty();
  };
  ctx.hostMenu = [weak, id = wrapper.id](uint32_t param, int32_t x, int32_t y) -> Error {
    std::shared_ptr<editorViewBridge> b = weak.lock();
    std::shared_ptr<componentWrapper> w = lookupComponent(id);
    if (!b || b->native == nullptr || !w) return ErrNotImplemented();
    return w->popupContextMenu(b->native, param, x, y);
  };
  return ctx;
}

// Calls the editor's Attach with the state at attaching. An error or an exception stops the timers
// started so far and goes back to detached, so a later attach is accepted.
Error editorViewBridge::attach(EditorPlatform platform, uintptr_t parent) {
  trace(component, "IPlugView.attached");
  if (attachment != editorDetached) return Error::New("attach editor: view is not detached");
  // This copy keeps the editor alive if destroy resets view during Attach.
  std::shared_ptr<EditorView> v = view;
  if (!v || native == nullptr) return Error::New("attach editor: view is released");
  if (!v->SupportsPlatform(platform)) {
    return Error::New("attach editor: platform " + format::Quote(platform) + " is not supported");
  }
  // The editor may start timers from inside Attach.
  attachment = editorAttaching;
  const auto fail = [&] {
    stopTimers();
    attachment = editorDetached;
  };
  Error err;
  try {
    err = v->Attach(platform, parent);
  } catch (...) {
    fail();
    throw;
  }
  if (err) {
    fail();
    return Wrap("attach editor", err);
  }
  if (native == nullptr) {
    // The host released the view while the editor was attaching (from a
    // resize request, say): nobody will call removed any more.
    fail();
    // destroy has already emptied view, and its own remove was refused because the state was still
    // attaching. The editor is therefore removed here, through the local copy.
    v->Remove();
    return Error::New("attach editor: view released while attaching");
  }
  attachment = editorAttached;
  return Error();
}

Error editorViewBridge::remove() {
  trace(component, "IPlugView.removed");
  if (attachment != editorAttached) return Error::New("remove editor: view is not attached");
  // While the state is removing, a nested remove is refused, and so are new timers and watches the
  // editor asks for from its Remove.
  attachment = editorRemoving;
  std::shared_ptr<EditorView> v = view;
  try {
    // Timers stop first, so that none is left to tick into an editor that has been removed.
    stopTimers();
    if (v) v->Remove();
  } catch (...) {
    // The state must not stay at removing after a throw, or later attach and remove calls would
    // both be refused.
    attachment = editorDetached;
    throw;
  }
  attachment = editorDetached;
  return Error();
}

vst3::tresult editorViewBridge::onSize(const vst3::ViewRect& r) {
  // The subtraction is done in 64 bits: left -2147483648 and right 2147483647 give 4294967295,
  // which is rejected below instead of overflowing.
  const int64_t width = int64_t{r.right} - r.left;
  const int64_t height = int64_t{r.bottom} - r.top;
  if (width <= 0 || height <= 0 || width > kMaxCoordinate || height > kMaxCoordinate) {
    return vst3::kInvalidArgument;
  }
  std::shared_ptr<EditorView> v = view;
  if (!v) return vst3::kResultFalse;
  // A true result is a refusal by the editor; rect then keeps the size accepted before.
  if (v->Resize({static_cast<int32_t>(width), static_cast<int32_t>(height)})) {
    return vst3::kResultFalse;
  }
  rect = r;
  return vst3::kResultOk;
}

vst3::tresult editorViewBridge::checkSizeConstraint(vst3::ViewRect& r) {
  const int64_t width = int64_t{r.right} - r.left;
  const int64_t height = int64_t{r.bottom} - r.top;
  if (!in32(width) || !in32(height)) return vst3::kInvalidArgument;
  std::shared_ptr<EditorView> v = view;
  auto* resizable = dynamic_cast<ResizableEditor*>(v.get());
  if (resizable == nullptr) return vst3::kResultFalse;
  // Even a zero or negative proposal is the editor's to answer.
  const EditorSize c =
      resizable->ConstrainSize({static_cast<int32_t>(width), static_cast<int32_t>(height)});
  if (c.Width < 1 || c.Height < 1) return vst3::kResultFalse;
  // With left 2147483000 and a width of 1000 the right edge would be 2147484000, past the 32-bit
  // limit of 2147483647. r is written only after this check, so a refused proposal comes back
  // unchanged.
  if (int64_t{r.left} + c.Width > kMaxCoordinate || int64_t{r.top} + c.Height > kMaxCoordinate) {
    return vst3::kResultFalse;
  }
  r.right = r.left + c.Width;
  r.bottom = r.top + c.Height;
  return vst3::kResultOk;
}

void editorViewBridge::takeInitialSize() {
  std::shared_ptr<EditorView> v = view;
  if (!v) return;
  const EditorSize s = v->InitialSize();
  if (s.Width < 1 || s.Height < 1 || int64_t{rect.left} + s.Width > kMaxCoordinate ||
      int64_t{rect.top} + s.Height > kMaxCoordinate) {
    return;
  }
  // The origin stays: from (10, 20) a 300 by 200 editor gives right 310 and bottom 220.
  rect.right = rect.left + s.Width;
  rect.bottom = rect.top + s.Height;
}

// Runs its steps to the end even when one of them throws, then rethrows the first exception. The
// caller needs its own reference to this bridge, because unregistering drops the table's and
// members are still used after that.
void editorViewBridge::destroy(uintptr_t self) {
  // Cleared before anything else, so that resizes, timers and menus the editor asks for during its
  // removal are refused, and so that an attach still in progress can see that the view is gone.
  native = nullptr;
  std::exception_ptr failure;
  try {
    (void)remove();
  } catch (...) {
    failure = std::current_exception();
  }
  // Timers can be left only by an editor that is still attaching.
  try {
    stopTimers();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  handles.Unregister(self);
  // Freed here unless a call into the editor is still running.
  view.reset();
  if (failure) std::rethrow_exception(failure);
}

Error editorViewBridge::requestResize(EditorSize size) {
  if (native == nullptr) return ErrNotImplemented();
  // Added in 64 bits, so an oversized request is caught by the check below and does not wrap.
  const int64_t right = int64_t{rect.left} + size.Width;
  const int64_t bottom = int64_t{rect.top} + size.Height;
  if (size.Width <= 0 || size.Height <= 0 || right > kMaxCoordinate || bottom > kMaxCoordinate) {
    return ErrInvalidArgument();
  }
  const vst3::ViewRect wanted{rect.left, rect.top, static_cast<int32_t>(right),
                              static_cast<int32_t>(bottom)};
  // The host confirms the size through onSize; rect is not changed here.
  const vst3::tresult r = bridge::resizeViewThroughFrame(native, wanted);
  if (r != vst3::kResultOk) return Error::New("host resizeView returned " + format::Int(r));
  return Error();
}

Result<StopTimer> editorViewBridge::startTimer(std::chrono::nanoseconds interval,
                                               std::function<void()> tick) {
  if (!tick) return Fail(ErrInvalidArgument());
  Result<uint64_t> milliseconds = uitimer::Milliseconds(interval);
  if (!milliseconds) return Fail(milliseconds.error());
  // Attaching counts as well as attached, since an editor may start its timers before Attach
  // returns.
  if (native == nullptr || (attachment != editorAttaching && attachment != editorAttached)) {
    return Fail(ErrNotImplemented());
  }
  // The run loop's timer is the host's UI thread: what the audio thread
  // posted for the host goes out before the editor's tick.
  auto posted = [c = component, t = std::move(tick)] {
    if (c != nullptr) c->runPosted();
    t();
  };
  // The run loop gets only the handle. The tick behind it shares ownership of the editor, not of
  // the bridge.
  const uintptr_t tickHandle =
      handles.Register(std::make_shared<timerTick>(std::move(posted), view));
  void* timer = bridge::startRunLoopTimer(native, tickHandle, *milliseconds);
  // This platform has no other timer source than the host's run loop.
  if (timer == nullptr) {
    // Without this the table would keep the tick, and through it the editor, alive.
    handles.Unregister(tickHandle);
    return Fail(ErrNotImplemented());
  }
  // The stop function captures the timer and its handle but not the bridge. It stops the native
  // timer before the handle goes, so a running timer is not left with a handle that finds nothing.
  return timers.Add({[timer, tickHandle] {
    bridge::stopRunLoopTimer(timer);
    handles.Unregister(tickHandle);
  }});
}

Result<StopTimer> editorViewBridge::watchDescriptor(int fd, std::function<void()> ready) {
  if (!ready || fd < 0) return Fail(ErrInvalidArgument());
  if (native == nullptr || (attachment != editorAttaching && attachment != editorAttached)) {
    return Fail(ErrNotImplemented());
  }
  // A watch reuses timerTick for its callback, but unlike a timer it does not run the component's
  // posted work first.
  const uintptr_t handle = handles.Register(std::make_shared<timerTick>(std::move(ready), view));
  void* handler = bridge::startRunLoopHandler(native, handle, fd);
  if (handler == nullptr) {
    handles.Unregister(handle);
    return Fail(ErrNotImplemented());
  }
  // Kept in the same set as the timers, so remove, destroy and a failed attach stop it too.
  return timers.Add({[handler, handle] {
    bridge::stopRunLoopHandler(handler);
    handles.Unregister(handle);
  }});
}

void editorViewBridge::stopTimers() { timers.StopAll(); }

}  // namespace tessel::plugin

// Function tables of the binary view and timer objects. Each entry recovers
// its object, checks its arguments and forwards to the framework with the
// bridge's or the tick's handle; reference counts, interface identity and the
// host references (owner, frame, run loop) are kept here.
#include "bridge/view.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/vst3/entry_points.h"

namespace tessel::bridge {

using namespace tessel::plugin;
using vst3::kInvalidArgument;
using vst3::kNoInterface;
using vst3::kResultFalse;
using vst3::kResultOk;
using vst3::tresult;

namespace {

// Host objects with an empty table or empty slots are called where they
// can be and skipped where they cannot.
template <class I>
void addRefOf(I* obj) {
  // A null object is accepted, so callers can pass an unset frame or owner without testing it
  // first.
  if (obj != nullptr && obj->vtbl != nullptr && obj->vtbl->addRef != nullptr)
    obj->vtbl->addRef(obj);
}
template <class I>
void releaseOf(I* obj) {
  if (obj != nullptr && obj->vtbl != nullptr && obj->vtbl->release != nullptr)
    obj->vtbl->release(obj);
}

PlugView* fromView(void* self) { return static_cast<PlugView*>(self); }
// The host calls the scale slots with the address of the sub-object, which lies inside the view
// and not at its start. The view is therefore reached through the back pointer that createPlugView
// stores there, never by a plain cast.
PlugView* fromScale(void* self) { return static_cast<ScaleSupportInterface*>(self)->view; }

// --- FUnknown of the view, shared with the scale sub-object ---

tresult queryInterface(PlugView* v, const uint8_t* iid, void** obj) {
  // Without an output pointer there is nowhere to report a result. With one, it is cleared first,
  // so every later failure leaves the caller a null pointer.
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (iid == nullptr) return kInvalidArgument;
  void* found = nullptr;
  // Both ids answer with the view's own address, also when asked through the scale sub-object.
  // COM-style hosts compare FUnknown pointers to tell whether two interfaces belong to one object,
  // so this must not return the sub-object.
  if (vst3::iid_equal(iid, vst3::FUnknown_iid) || vst3::iid_equal(iid, vst3::IPlugView_iid)) {
    found = v;
  } else if (vst3::iid_equal(iid, vst3::IPlugViewContentScaleSupport_iid)) {
    // A view that the framework did not report as scalable leaves `found` null here and ends in
    // kNoInterface.
    if (v->scalable != 0) found = &v->scaleSupport;
  }
  if (found == nullptr) return kNoInterface;
  // The returned pointer carries its own reference, which the caller has to release.
  v->refCount.fetch_add(1);
  *obj = found;
  return kResultOk;
}

// fetch_add returns the count before the addition, so 1 is added again: a view held once answers
// 2.
uint32_t addRef(PlugView* v) { return static_cast<uint32_t>(v->refCount.fetch_add(1) + 1); }

uint32_t release(PlugView* v) {
  // The result comes from the atomic step itself, not from a second read, so exactly one caller
  // sees the count fall from 1 to 0 and runs the teardown.
  const int32_t left = v->refCount.fetch_sub(1) - 1;
  if (left == 0) {
    // The framework side is destroyed first, while the frame and the owner are still referenced;
    // only then are those two let go.
    FwPlugViewDestroy(v->fwView);
    releaseOf(v->frame);
    releaseOf(v->owner);
    // createPlugView built the object with placement new in calloc memory, so the destructor call
    // and the free are separate steps; `delete` would not match.
    v->~PlugView();
    std::free(v);
  }
  // `left` is a local copy, because `v` may already be freed here.
  return static_cast<uint32_t>(left);
}

// --- IPlugView: the host's UI thread, in any attachment state (input is
// answered only while attached) ---

tresult view_queryInterface(void* self, const uint8_t* iid, void** obj) {
  return queryInterface(fromView(self), iid, obj);
}
uint32_t view_addRef(void* self) { return addRef(fromView(self)); }
uint32_t view_release(void* self) { return release(fromView(self)); }
tresult view_isPlatformTypeSupported(void* self, vst3::FIDString type) {
  // A missing type counts as an unsupported one, so the answer is kResultFalse and not an argument
  // error.
  if (type == nullptr) return kResultFalse;
  return FwPlugViewIsPlatformTypeSupported(fromView(self)->fwView, type);
}
tresult view_attached(void* self, void* parent, vst3::FIDString type) {
  if (parent == nullptr || type == nullptr) return kInvalidArgument;
  return FwPlugViewAttached(fromView(self)->fwView, parent, type);
}
tresult view_removed(void* self) { return FwPlugViewRemoved(fromView(self)->fwView); }
tresult view_onWheel(void* self, float distance) {
  return FwPlugViewOnWheel(fromView(self)->fwView, distance);
}
tresult view_onKeyDown(void* self, vst3::char16 key, int16_t keyCode, int16_t modifiers) {
  return FwPlugViewOnKeyDown(fromView(self)->fwView, key, keyCode, modifiers);
}
tresult view_onKeyUp(void* self, vst3::char16 key, int16_t keyCode, int16_t modifiers) {
  return FwPlugViewOnKeyUp(fromView(self)->fwView, key, keyCode, modifiers);
}
tresult view_getSize(void* self, vst3::ViewRect* size) {
  if (size == nullptr) return kInvalidArgument;
  return FwPlugViewGetSize(fromView(self)->fwView, size);
}
tresult view_onSize(void* self, vst3::ViewRect* newSize) {
  if (newSize == nullptr) return kInvalidArgument;
  return FwPlugViewOnSize(fromView(self)->fwView, newSize);
}
tresult view_onFocus(void* self, vst3::TBool state) {
  return FwPlugViewOnFocus(fromView(self)->fwView, state);
}
// Host UI thread, any attachment state. The frame is the host's; one
// reference is held while it is set.
tresult view_setFrame(void* self, vst3::IPlugFrame* frame) {
  PlugView* v = fromView(self);
  // Setting the same frame again leaves the counts alone. A null frame is allowed and simply drops
  // the current one.
  if (frame == v->frame) return kResultOk;
  addRefOf(frame);
  vst3::IPlugFrame* previous = v->frame;
  // The field is changed before the old frame is released, so a call back into the view during
  // that release already finds the new frame and not one that may be gone.
  v->frame = frame;
  releaseOf(previous);
  return kResultOk;
}
tresult view_canResize(void* self) { return FwPlugViewCanResize(fromView(self)->fwView); }
tresult view_checkSizeConstraint(void* self, vst3::ViewRect* rect) {
  if (rect == nullptr) return kInvalidArgument;
  return FwPlugViewCheckSizeConstraint(fromView(self)->fwView, rect);
}

// The entries are matched by position with the slots of the interface table, so their order must
// follow its declaration.
const vst3::IPlugViewVtbl plugViewVtbl = {
    view_queryInterface,
    view_addRef,
    view_release,
    view_isPlatformTypeSupported,
    view_attached,
    view_removed,
    view_onWheel,
    view_onKeyDown,
    view_onKeyUp,
    view_getSize,
    view_onSize,
    view_onFocus,
    view_setFrame,
    view_canResize,
    view_checkSizeConstraint,
};

// --- IPlugViewContentScaleSupport ---

tresult scale_queryInterface(void* self, const uint8_t* iid, void** obj) {
  return queryInterface(fromScale(self), iid, obj);
}
// The sub-object has no count of its own: references taken through it keep the whole view alive,
// and the last release through either interface destroys it.
uint32_t scale_addRef(void* self) { return addRef(fromScale(self)); }
uint32_t scale_release(void* self) { return release(fromScale(self)); }
// Host UI thread, any attachment state.
tresult scale_setContentScaleFactor(void* self, vst3::ScaleFactor factor) {
  // The negated comparison also rejects NaN, for which `factor > 0` is false. So 0, -1, NaN and
  // infinity are refused, while 1.5 passes.
  if (!(factor > 0) || !std::isfinite(factor)) return kInvalidArgument;
  return FwPlugViewSetContentScaleFactor(fromScale(self)->fwView, factor);
}

const vst3::IPlugViewContentScaleSupportVtbl scaleSupportVtbl = {
    scale_queryInterface,
    scale_addRef,
    scale_release,
    scale_setContentScaleFactor,
};

// --- ITimerHandler: the host's UI thread, from its run loop, while the
// timer is registered (and harmlessly after it is stopped) ---

TimerObject* fromTimer(void* self) { return static_cast<TimerObject*>(self); }

uint32_t timer_addRef(void* self) {
  return static_cast<uint32_t>(fromTimer(self)->refCount.fetch_add(1) + 1);
}
uint32_t timer_release(void* self) {
  TimerObject* t = fromTimer(self);
  const int32_t left = t->refCount.fetch_sub(1) - 1;
  // The run loop is not released here. stopRunLoopTimer, or the failure path of startRunLoopTimer,
  // has to do that before dropping its reference.
  if (left == 0) {
    t->~TimerObject();
    std::free(t);
  }
  return static_cast<uint32_t>(left);
}
tresult timer_queryInterface(void* self, const uint8_t* iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (iid == nullptr) return kInvalidArgument;
  // The object has a single interface, so the same address serves both ids.
  if (!vst3::iid_equal(iid, vst3::FUnknown_iid) && !vst3::iid_equal(iid, vst3::ITimerHandler_iid)) {
    return kNoInterface;
  }
  timer_addRef(self);
  *obj = self;
  return kResultOk;
}
// Host UI thread, from the run loop. A stopped timer does nothing, even if
// the host still calls it.
void timer_onTimer(void* self) {
  TimerObject* t = fromTimer(self);
  // The handle is read once, so the value tested is the value used even if the timer is stopped in
  // between.
  const uint64_t tick = t->tick.load();
  if (tick == 0) return;
  // The callback may stop its own timer, which drops the framework's reference and may lead the
  // host to drop its own. This extra reference keeps the object valid until the callback returns;
  // the release below may then be the one that frees it.
  timer_addRef(self);
  FwPlugViewTimerTick(tick);
  timer_release(self);
}

const vst3::ITimerHandlerVtbl timerVtbl = {
    timer_queryInterface,
    timer_addRef,
    timer_release,
    timer_onTimer,
};

// --- IEventHandler: the host's UI thread, from its run loop, while the
// descriptor is readable and the handler registered ---

EventHandlerObject* fromHandler(void* self) { return static_cast<EventHandlerObject*>(self); }

uint32_t handler_addRef(void* self) {
  return static_cast<uint32_t>(fromHandler(self)->refCount.fetch_add(1) + 1);
}
uint32_t handler_release(void* self) {
  EventHandlerObject* h = fromHandler(self);
  const int32_t left = h->refCount.fetch_sub(1) - 1;
  if (left == 0) {
    h->~EventHandlerObject();
    std::free(h);
  }
  return static_cast<uint32_t>(left);
}
tresult handler_queryInterface(void* self, const uint8_t* iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (iid == nullptr) return kInvalidArgument;
  if (!vst3::iid_equal(iid, vst3::FUnknown_iid) && !vst3::iid_equal(iid, vst3::IEventHandler_iid)) {
    return kNoInterface;
  }
  handler_addRef(self);
  *obj = self;
  return kResultOk;
}
// A stopped handler does nothing, even if the host still calls it.
void handler_onFDIsSet(void* self, vst3::FileDescriptor) {
  EventHandlerObject* h = fromHandler(self);
  const uint64_t tick = h->tick.load();
  if (tick == 0) return;
  // Held for the same reason as in timer_onTimer: the callback may stop this very handler.
  handler_addRef(self);
  FwPlugViewTimerTick(tick);
  handler_release(self);
}

const vst3::IEventHandlerVtbl handlerVtbl = {
    handler_queryInterface,
    handler_addRef,
    handler_release,
    handler_onFDIsSet,
};

// The frame's run loop with a reference, or null.
vst3::IRunLoop* runLoopOf(void* view) {
  vst3::IPlugFrame* frame = static_cast<PlugView*>(view)->frame;
  if (frame == nullptr || frame->vtbl == nullptr || frame->vtbl->queryInterface == nullptr)
    return nullptr;
  void* found = nullptr;
  // A host that reports success but leaves the pointer null is treated like one without a run
  // loop. On success the reference from queryInterface passes to the caller of runLoopOf.
  if (frame->vtbl->queryInterface(frame, vst3::IRunLoop_iid.data(), &found) != kResultOk ||
      found == nullptr) {
    return nullptr;
  }
  auto* loop = static_cast<vst3::IRunLoop*>(found);
  // The start and stop functions read `loop->vtbl` without testing it, so a loop without a table
  // must not get past this point.
  if (loop->vtbl == nullptr) {
    releaseOf(loop);
    return nullptr;
  }
  return loop;
}

}  // namespace

vst3::IPlugView* createPlugView(vst3::IEditController* owner, uintptr_t component,
                                vst3::FIDString name) {
  // The match is exact and case-sensitive; any other view name yields null before anything is
  // allocated.
  if (name == nullptr || std::strcmp(name, vst3::ViewType::kEditor) != 0) return nullptr;
  void* memory = std::calloc(1, sizeof(PlugView));
  if (memory == nullptr) return nullptr;
  auto* v = new (memory) PlugView{};
  uint8_t scalable = 0;
  // The framework is asked before the fields are filled, because its answer supplies both the
  // handle and the scalable flag. At this moment the object is still zeroed, with no tables and no
  // references.
  const uint64_t handle = FwEditControllerCreateView(component, v, &scalable);
  // Handle 0 means there is no view to offer. The memory is undone by hand, since release()
  // expects a count of at least 1 and a live handle, and the owner has not been referenced yet.
  if (handle == 0) {
    v->~PlugView();
    std::free(memory);
    return nullptr;
  }
  v->lpVtbl = &plugViewVtbl;
  v->scaleSupport = {&scaleSupportVtbl, v};
  // This one reference belongs to the caller.
  v->refCount.store(1);
  v->fwView = handle;
  v->owner = owner;
  v->frame = nullptr;
  v->scalable = scalable;
  addRefOf(owner);
  // The cast works because the table pointer is the first member of PlugView, which is where a
  // caller of the interface looks for it.
  return reinterpret_cast<vst3::IPlugView*>(v);
}

tresult resizeViewThroughFrame(void* view, vst3::ViewRect rect) {
  PlugView* v = static_cast<PlugView*>(view);
  vst3::IPlugFrame* frame = v->frame;
  if (frame == nullptr || frame->vtbl == nullptr || frame->vtbl->resizeView == nullptr)
    return kResultFalse;
  // Both held across the call: the host may drop its frame or release the
  // view from inside it.
  addRefOf(frame);
  addRef(v);
  // `rect` is a by-value copy, so changes the host makes through the pointer do not reach the
  // caller.
  const tresult r = frame->vtbl->resizeView(frame, reinterpret_cast<vst3::IPlugView*>(v), &rect);
  // The local pointer is released and not `v->frame`, which the host may have replaced during the
  // call. The view comes last because this may be its final reference; after that only `r` is
  // used.
  releaseOf(frame);
  release(v);
  return r;
}

void* startRunLoopTimer(void* view, uint64_t tick, uint64_t milliseconds) {
  vst3::IRunLoop* loop = runLoopOf(view);
  if (loop == nullptr) return nullptr;
  if (loop->vtbl->registerTimer == nullptr) {
    releaseOf(loop);
    return nullptr;
  }
  void* memory = std::malloc(sizeof(TimerObject));
  if (memory == nullptr) {
    releaseOf(loop);
    return nullptr;
  }
  auto* t = new (memory) TimerObject{};
  t->lpVtbl = &timerVtbl;
  // The reference from runLoopOf moves into the object and is given back by stopRunLoopTimer.
  t->runLoop = loop;
  t->refCount.store(1);
  // The handle is in place before registration, so a host that calls onTimer at once already finds
  // it.
  t->tick.store(tick);
  if (loop->vtbl->registerTimer(loop, reinterpret_cast<vst3::ITimerHandler*>(t), milliseconds) ==
      kResultOk) {
    return t;
  }
  // Should the host have kept a reference in spite of refusing, a later call finds handle 0 and
  // does nothing. The loop is released through the local pointer, as `t` may be freed by then.
  t->tick.store(0);
  t->runLoop = nullptr;
  timer_release(t);
  releaseOf(loop);
  return nullptr;
}

void stopRunLoopTimer(void* timer) {
  TimerObject* t = static_cast<TimerObject*>(timer);
  // Clearing the handle comes first, so no new tick starts while the host is being told to
  // unregister.
  t->tick.store(0);
  vst3::IRunLoop* loop = t->runLoop;
  t->runLoop = nullptr;
  if (loop != nullptr) {
    if (loop->vtbl->unregisterTimer != nullptr)
      loop->vtbl->unregisterTimer(loop, reinterpret_cast<vst3::ITimerHandler*>(t));
    releaseOf(loop);
  }
  // Our reference goes last, because unregisterTimer still needs a valid object to identify the
  // timer.
  timer_release(t);
}

void* startRunLoopHandler(void* view, uint64_t tick, int fd) {
  vst3::IRunLoop* loop = runLoopOf(view);
  if (loop == nullptr) return nullptr;
  if (loop->vtbl->registerEventHandler == nullptr) {
    releaseOf(loop);
    return nullptr;
  }
  void* memory = std::malloc(sizeof(EventHandlerObject));
  if (memory == nullptr) {
    releaseOf(loop);
    return nullptr;
  }
  auto* h = new (memory) EventHandlerObject{};
  h->lpVtbl = &handlerVtbl;
  h->runLoop = loop;
  h->refCount.store(1);
  h->tick.store(tick);
  // `fd` goes to the run loop only and is not stored; unregistering later identifies the handler
  // by its address.
  if (loop->vtbl->registerEventHandler(loop, reinterpret_cast<vst3::IEventHandler*>(h), fd) ==
      kResultOk) {
    return h;
  }
  // Undone as in startRunLoopTimer: silence the object, detach the loop, then drop both
  // references.
  h->tick.store(0);
  h->runLoop = nullptr;
  handler_release(h);
  releaseOf(loop);
  return nullptr;
}

void stopRunLoopHandler(void* handler) {
  EventHandlerObject* h = static_cast<EventHandlerObject*>(handler);
  // The same order as in stopRunLoopTimer: silence, detach, unregister, then drop the object's
  // reference.
  h->tick.store(0);
  vst3::IRunLoop* loop = h->runLoop;
  h->runLoop = nullptr;
  if (loop != nullptr) {
    if (loop->vtbl->unregisterEventHandler != nullptr)
      loop->vtbl->unregisterEventHandler(loop, reinterpret_cast<vst3::IEventHandler*>(h));
    releaseOf(loop);
  }
  handler_release(h);
}

}  // namespace tessel::bridge

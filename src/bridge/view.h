// The binary plug view object (IPlugView with its IPlugViewContentScaleSupport
// sub-object, one shared reference count) and the binary timer object that
// the host's Linux run loop calls (ITimerHandler). Each view carries the
// handle of its framework bridge; each timer the handle of its tick.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "vst3/controller.h"
#include "vst3/runloop.h"
#include "vst3/view.h"

namespace tessel::bridge {

struct PlugView;

struct ScaleSupportInterface {
  const vst3::IPlugViewContentScaleSupportVtbl* lpVtbl;
  PlugView* view;
};

struct PlugView {
  const vst3::IPlugViewVtbl* lpVtbl;
  ScaleSupportInterface scaleSupport;
  std::atomic<int32_t> refCount;
  uint64_t fwView;               // the view bridge's handle
  vst3::IEditController* owner;  // counted
  vst3::IPlugFrame* frame;       // counted, or null
  uint8_t scalable;              // the scale sub-object is offered
};

struct TimerObject {
  const vst3::ITimerHandlerVtbl* lpVtbl;
  vst3::IRunLoop* runLoop;  // counted
  std::atomic<int32_t> refCount;
  std::atomic<uint64_t> tick;  // the tick's handle; 0 once stopped
};

// The same for a file descriptor the editor watches (Linux IEventHandler):
// onFDIsSet runs the callback found through `tick`.
struct EventHandlerObject {
  const vst3::IEventHandlerVtbl* lpVtbl;
  vst3::IRunLoop* runLoop;  // counted
  std::atomic<int32_t> refCount;
  std::atomic<uint64_t> tick;  // the callback's handle; 0 once stopped
};

static_assert(offsetof(PlugView, scaleSupport) == 8 && offsetof(PlugView, refCount) == 24 &&
              offsetof(PlugView, fwView) == 32 && offsetof(PlugView, owner) == 40 &&
              offsetof(PlugView, frame) == 48 && offsetof(PlugView, scalable) == 56);
static_assert(offsetof(TimerObject, runLoop) == 8 && offsetof(TimerObject, refCount) == 16 &&
              offsetof(TimerObject, tick) == 24);

// createView of the edit controller `owner` of instance `component`: a new
// view with one reference for the name "editor" when the processor offers an
// editor, else null. Host UI thread.
vst3::IPlugView* createPlugView(vst3::IEditController* owner, uintptr_t component,
                                vst3::FIDString name);

// Asks the view's frame for `rect`: kResultFalse without a frame, else the
// host's answer. The host may release the view from inside resizeView; the
// object then goes when this returns.
vst3::tresult resizeViewThroughFrame(void* view, vst3::ViewRect rect);

// Registers a timer for the tick handle with the run loop of the view's
// frame; null without a frame, without a run loop, or when the host refuses.
void* startRunLoopTimer(void* view, uint64_t tick, uint64_t milliseconds);
// Unregisters the timer and drops the framework's reference; its ticks stop
// even while the host still holds it.
void stopRunLoopTimer(void* timer);

// Registers an event handler for `fd` with the run loop of the view's frame,
// whose onFDIsSet runs the callback handle `tick`; null without a frame,
// without a run loop, or when the host refuses.
void* startRunLoopHandler(void* view, uint64_t tick, int fd);
// Unregisters the handler and drops the framework's reference.
void stopRunLoopHandler(void* handler);

}  // namespace tessel::bridge

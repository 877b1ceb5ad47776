#include "support/plug_frame.h"

#include <algorithm>

#include "support/ref.h"

namespace testhost {
namespace {

using Self = PlugFrame;
using F = vst3::IPlugFrame;
using R = vst3::IRunLoop;

}  // namespace

PlugFrame::PlugFrame(Options options) : options_(options) {
  static constexpr vst3::IPlugFrameVtbl kFrame = {
      .queryInterface = Unknown<Self, F>::queryInterface,
      .addRef = Unknown<Self, F>::addRef,
      .release = Unknown<Self, F>::release,
      .resizeView = &ResizeView,
  };
  static constexpr vst3::IRunLoopVtbl kRunLoop = {
      .queryInterface = Unknown<Self, R>::queryInterface,
      .addRef = Unknown<Self, R>::addRef,
      .release = Unknown<Self, R>::release,
      .registerEventHandler = &RegisterEventHandler,
      .unregisterEventHandler = &UnregisterEventHandler,
      .registerTimer = &RegisterTimer,
      .unregisterTimer = &UnregisterTimer,
  };
  frame_ = {{&kFrame}, this};
  runLoop_ = {{&kRunLoop}, this};
}

PlugFrame::~PlugFrame() {
  for (const Timer& t : activeTimers_) Release(t.handler);
  for (const EventHandler& h : activeHandlers_) Release(h.handler);
}

vst3::tresult PlugFrame::QueryInterfaceImpl(const uint8_t* iid, void** obj) {
  if (obj == nullptr || iid == nullptr) return vst3::kInvalidArgument;
  if (vst3::iid_equal(iid, vst3::FUnknown::iid) || vst3::iid_equal(iid, F::iid)) {
    return Hand(*this, frame_, obj);
  }
  if (options_.offerRunLoop && vst3::iid_equal(iid, R::iid)) return Hand(*this, runLoop_, obj);
  *obj = nullptr;
  return vst3::kNoInterface;
}

int PlugFrame::FireTimers() {
  const std::vector<Timer> timers = activeTimers_;
  int calls = 0;
  for (const Timer& t : timers) {
    // A tick before this one may have unregistered t.
    const bool active = std::any_of(activeTimers_.begin(), activeTimers_.end(),
                                    [&](const Timer& a) { return a.handler == t.handler; });
    if (!active) continue;
    t.handler->vtbl->onTimer(t.handler);
    ++calls;
  }
  return calls;
}

int PlugFrame::FireEvent(int fd) {
  const std::vector<EventHandler> handlers = activeHandlers_;
  int calls = 0;
  for (const EventHandler& h : handlers) {
    if (h.fd != fd) continue;
    h.handler->vtbl->onFDIsSet(h.handler, fd);
    ++calls;
  }
  return calls;
}

vst3::tresult PlugFrame::ResizeView(void* self, vst3::IPlugView* view, vst3::ViewRect* newSize) {
  auto* f = OwnerOf<Self, F>(self);
  if (newSize == nullptr) return vst3::kInvalidArgument;
  f->resizes_.push_back({view, *newSize});
  return f->options_.resizeResult;
}

vst3::tresult PlugFrame::RegisterEventHandler(void* self, vst3::IEventHandler* handler,
                                              vst3::FileDescriptor fd) {
  auto* f = OwnerOf<Self, R>(self);
  if (handler == nullptr) return vst3::kInvalidArgument;
  if (f->options_.registerEventHandlerResult != vst3::kResultOk) {
    return f->options_.registerEventHandlerResult;
  }
  AddRef(handler);
  f->activeHandlers_.push_back({handler, fd});
  return vst3::kResultOk;
}

vst3::tresult PlugFrame::UnregisterEventHandler(void* self, vst3::IEventHandler* handler) {
  auto* f = OwnerOf<Self, R>(self);
  ++f->eventUnregs_;
  auto& v = f->activeHandlers_;
  const auto it =
      std::find_if(v.begin(), v.end(), [&](const EventHandler& h) { return h.handler == handler; });
  if (it == v.end()) return vst3::kInvalidArgument;
  v.erase(it);
  Release(handler);
  return vst3::kResultOk;
}

vst3::tresult PlugFrame::RegisterTimer(void* self, vst3::ITimerHandler* handler,
                                       vst3::TimerInterval milliseconds) {
  auto* f = OwnerOf<Self, R>(self);
  if (handler == nullptr) return vst3::kInvalidArgument;
  if (f->options_.registerTimerResult != vst3::kResultOk) return f->options_.registerTimerResult;
  AddRef(handler);
  f->timerRegistrations_.push_back({handler, milliseconds});
  f->activeTimers_.push_back({handler, milliseconds});
  return vst3::kResultOk;
}

vst3::tresult PlugFrame::UnregisterTimer(void* self, vst3::ITimerHandler* handler) {
  auto* f = OwnerOf<Self, R>(self);
  f->timerUnregs_.push_back(handler);
  auto& v = f->activeTimers_;
  const auto it =
      std::find_if(v.begin(), v.end(), [&](const Timer& t) { return t.handler == handler; });
  if (it == v.end()) return vst3::kInvalidArgument;
  v.erase(it);
  Release(handler);
  return vst3::kResultOk;
}

}  // namespace testhost

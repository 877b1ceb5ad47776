/*
 * Keeps lists of registered timers and event handlers and calls them only when a test asks for it,
 * through FireTimers, FireEvent or DispatchReady; no thread or clock runs here. Each active entry
 * owns one reference to its handler, taken on registration and given back on unregistration or in
 * the destructor. The timer logs are separate from the active lists and own no references, so
 * their pointers are for comparing once a handler is unregistered.
 */
#include "support/run_loop.h"

#include <poll.h>

#include <algorithm>

#include "support/ref.h"

namespace testhost {
namespace {

using Self = RunLoop;
using R = vst3::IRunLoop;

}  // namespace

RunLoop::RunLoop(Options options) : options_(options) {
  static constexpr vst3::IRunLoopVtbl kRunLoop = {
      .queryInterface = Unknown<Self, R>::queryInterface,
      .addRef = Unknown<Self, R>::addRef,
      .release = Unknown<Self, R>::release,
      .registerEventHandler = &RegisterEventHandler,
      .unregisterEventHandler = &UnregisterEventHandler,
      .registerTimer = &RegisterTimer,
      .unregisterTimer = &UnregisterTimer,
  };
  face_ = {{&kRunLoop}, this};
}

RunLoop::~RunLoop() {
  for (const Timer& t : activeTimers_) Release(t.handler);
  for (const EventHandler& h : activeHandlers_) Release(h.handler);
}

vst3::tresult RunLoop::QueryInterfaceImpl(const uint8_t* iid, void** obj) {
  if (obj == nullptr || iid == nullptr) return vst3::kInvalidArgument;
  if (vst3::iid_equal(iid, vst3::FUnknown::iid) || vst3::iid_equal(iid, R::iid)) {
    return Hand(*this, face_, obj);
  }
  *obj = nullptr;
  return vst3::kNoInterface;
}

int RunLoop::UnregistrationsOf(vst3::ITimerHandler* handler) const {
  return static_cast<int>(std::count(timerUnregs_.begin(), timerUnregs_.end(), handler));
}

// The registered interval plays no part: one call is one tick for each active timer, whether it
// asked for 10 ms or 1000 ms.
int RunLoop::FireTimers() {
  const std::vector<Timer> timers = activeTimers_;
  int calls = 0;
  // The copied entries hold no references of their own, so a handler may be gone by its turn. The
  // check below compares addresses only, before anything is called through the pointer.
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

int RunLoop::FireEvent(int fd) {
  const std::vector<EventHandler> handlers = activeHandlers_;
  int calls = 0;
  for (const EventHandler& h : handlers) {
    if (h.fd != fd) continue;
    h.handler->vtbl->onFDIsSet(h.handler, fd);
    ++calls;
  }
  return calls;
}

int RunLoop::DispatchReady(int ms) {
  std::vector<pollfd> fds;
  for (const EventHandler& h : activeHandlers_) fds.push_back({h.fd, POLLIN, 0});
  // With nothing to watch, poll would merely sleep for ms.
  if (fds.empty()) return 0;
  // Zero means the time ran out and a negative value an error; neither leaves anything to
  // dispatch.
  if (poll(fds.data(), fds.size(), ms) <= 0) return 0;
  int calls = 0;
  // poll also reports errors and hang-ups that were not asked for, and these reach the handlers
  // too.
  for (const pollfd& p : fds)
    if (p.revents != 0) calls += FireEvent(p.fd);
  return calls;
}

vst3::tresult RunLoop::RegisterEventHandler(void* self, vst3::IEventHandler* handler,
                                            vst3::FileDescriptor fd) {
  auto* l = OwnerOf<Self, R>(self);
  if (handler == nullptr) return vst3::kInvalidArgument;
  // A configured refusal takes no reference and adds no entry, so the caller has nothing to
  // unregister.
  if (l->options_.registerEventHandlerResult != vst3::kResultOk) {
    return l->options_.registerEventHandlerResult;
  }
  AddRef(handler);
  l->activeHandlers_.push_back({handler, fd});
  return vst3::kResultOk;
}

vst3::tresult RunLoop::UnregisterEventHandler(void* self, vst3::IEventHandler* handler) {
  auto* l = OwnerOf<Self, R>(self);
  // Counted before the lookup, so calls for unknown handlers show up as well.
  ++l->eventUnregs_;
  auto& v = l->activeHandlers_;
  const auto it =
      std::find_if(v.begin(), v.end(), [&](const EventHandler& h) { return h.handler == handler; });
  if (it == v.end()) return vst3::kInvalidArgument;
  v.erase(it);
  Release(handler);
  return vst3::kResultOk;
}

vst3::tresult RunLoop::RegisterTimer(void* self, vst3::ITimerHandler* handler,
                                     vst3::TimerInterval milliseconds) {
  auto* l = OwnerOf<Self, R>(self);
  if (handler == nullptr) return vst3::kInvalidArgument;
  if (l->options_.registerTimerResult != vst3::kResultOk) return l->options_.registerTimerResult;
  AddRef(handler);
  // This entry stays as history; only the one in activeTimers_ stands for the reference just
  // taken.
  l->timerRegistrations_.push_back({handler, milliseconds});
  l->activeTimers_.push_back({handler, milliseconds});
  return vst3::kResultOk;
}

vst3::tresult RunLoop::UnregisterTimer(void* self, vst3::ITimerHandler* handler) {
  auto* l = OwnerOf<Self, R>(self);
  l->timerUnregs_.push_back(handler);
  auto& v = l->activeTimers_;
  const auto it =
      std::find_if(v.begin(), v.end(), [&](const Timer& t) { return t.handler == handler; });
  if (it == v.end()) return vst3::kInvalidArgument;
  // Removes one registration, so a handler registered twice needs two calls. The entry goes before
  // the reference because Release may destroy the handler.
  v.erase(it);
  Release(handler);
  return vst3::kResultOk;
}

}  // namespace testhost

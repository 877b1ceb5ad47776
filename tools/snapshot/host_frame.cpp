/*
 * Plays the host's part for one open editor: it lends the view a frame and, through the frame's
 * queryInterface, a run loop whose timers and descriptor watches sit in two lists. Registering
 * adds an entry with one reference on the handler, unregistering takes both away, and Clear drops
 * what is left. Callbacks run from Tick, which polls the descriptors and then fires the timers;
 * resizeView only stores a rectangle for TakeResize. Since a callback may change either list, Tick
 * walks copies and checks each entry against the live list before calling it.
 */
#include "snapshot/host_frame.h"

#include <poll.h>

#include <algorithm>
#include <chrono>

namespace quarrion::snapshot {

namespace {

using namespace vst3;

constexpr TimerInterval kIdleMs = 30;

template <typename Iface>
void addRefOf(Iface* p) {
  p->vtbl->addRef(p);
}
template <typename Iface>
void releaseOf(Iface* p) {
  p->vtbl->release(p);
}

}  // namespace

// Each Obj begins with its vtable pointer, so its address serves as an interface pointer, and the
// host pointer behind it lets of() get back here from a call's self.
HostFrame::HostFrame() : frame_{&kFrameVtbl, this}, loop_{&kLoopVtbl, this} {}

HostFrame::~HostFrame() { Clear(); }

void HostFrame::Clear() {
  // Emptying the list before the first release means a handler that unregisters while being
  // released finds no entry and is not released twice.
  std::vector<Timer> timers;
  timers.swap(timers_);
  for (const Timer& t : timers) releaseOf(t.handler);
  std::vector<Handler> handlers;
  handlers.swap(handlers_);
  for (const Handler& h : handlers) releaseOf(h.handler);
}

std::optional<ViewRect> HostFrame::TakeResize() {
  std::optional<ViewRect> r = resize_;
  resize_.reset();
  return r;
}

bool HostFrame::hasTimer(ITimerHandler* h) const {
  return std::any_of(timers_.begin(), timers_.end(),
                     [&](const Timer& t) { return t.handler == h; });
}

bool HostFrame::hasHandler(IEventHandler* h, int fd) const {
  return std::any_of(handlers_.begin(), handlers_.end(),
                     [&](const Handler& e) { return e.handler == h && e.fd == fd; });
}

void HostFrame::Tick() {
  TimerInterval wait = kIdleMs;
  // Intervals can only shorten the wait: timers of 16 and 100 ms give 16, a lone 100 ms timer
  // gives 30, and 0 counts as 1.
  for (const Timer& t : timers_) wait = std::min(wait, std::max<TimerInterval>(t.ms, 1));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait);
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    // Built anew each round, as callbacks in the previous one may have changed handlers_. With no
    // handlers, poll simply sleeps for the time left.
    std::vector<pollfd> fds;
    for (const Handler& h : handlers_) fds.push_back({h.fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), static_cast<int>(left.count())) <= 0) continue;
    // Handlers may unregister themselves or others from inside the call.
    const std::vector<Handler> snapshot = handlers_;
    // No callback runs between filling fds and copying handlers_, so index i means the same entry
    // in both.
    for (size_t i = 0; i < fds.size(); ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      if (!hasHandler(snapshot[i].handler, snapshot[i].fd)) continue;
      // Keeps the handler alive through the call even if it unregisters itself and the list's
      // reference goes.
      addRefOf(snapshot[i].handler);
      snapshot[i].handler->vtbl->onFDIsSet(snapshot[i].handler, snapshot[i].fd);
      releaseOf(snapshot[i].handler);
    }
    // A descriptor that stays ready would spin; give the rest of the wait to
    // the timers' schedule only.
    if (std::any_of(fds.begin(), fds.end(), [](const pollfd& p) {
          return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        })) {
      break;
    }
  }
  // A timer registered during this loop is not in the copy and first fires on the next Tick.
  const std::vector<Timer> snapshot = timers_;
  for (const Timer& t : snapshot) {
    if (!hasTimer(t.handler)) continue;
    addRefOf(t.handler);
    t.handler->vtbl->onTimer(t.handler);
    releaseOf(t.handler);
  }
}

// Host calls from the view, on the tool's thread.

vst3::tresult HostFrame::frameQuery(void* self, const uint8_t* iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  HostFrame* host = of(self);
  if (iid_equal(iid, FUnknown::iid) || iid_equal(iid, IPlugFrame::iid)) {
    *obj = &host->frame_;
    return kResultOk;
  }
  if (iid_equal(iid, IRunLoop::iid)) {
    *obj = &host->loop_;
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

vst3::tresult HostFrame::loopQuery(void* self, const uint8_t* iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  if (iid_equal(iid, FUnknown::iid) || iid_equal(iid, IRunLoop::iid)) {
    *obj = &of(self)->loop_;
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

// The frame and the run loop live as long as the tool's session; their
// counts are not what ends them.
vst3::uint32 HostFrame::addRef(void*) { return 1; }
vst3::uint32 HostFrame::release(void*) { return 1; }

vst3::tresult HostFrame::resizeView(void* self, IPlugView* view, ViewRect* rect) {
  if (view == nullptr || rect == nullptr) return kInvalidArgument;
  if (rect->right <= rect->left || rect->bottom <= rect->top) return kInvalidArgument;
  // Applied by the session after the call returns: the window first, then
  // the view's onSize, as hosts do.
  of(self)->resize_ = *rect;
  return kResultOk;
}

vst3::tresult HostFrame::registerEventHandler(void* self, IEventHandler* h, int fd) {
  if (h == nullptr || fd < 0) return kInvalidArgument;
  HostFrame* host = of(self);
  // The handler and descriptor together are the key: one handler may watch several descriptors,
  // with an entry and a reference for each.
  if (host->hasHandler(h, fd)) return kResultFalse;
  addRefOf(h);
  host->handlers_.push_back({h, fd});
  return kResultOk;
}

vst3::tresult HostFrame::unregisterEventHandler(void* self, IEventHandler* h) {
  if (h == nullptr) return kInvalidArgument;
  HostFrame* host = of(self);
  std::vector<Handler> gone;
  // Removes the handler from all its descriptors at once; the releases wait until the erase is
  // done, because they may run handler code that calls back into this list.
  std::erase_if(host->handlers_, [&](const Handler& e) {
    if (e.handler != h) return false;
    gone.push_back(e);
    return true;
  });
  for (const Handler& e : gone) releaseOf(e.handler);
  return gone.empty() ? kResultFalse : kResultOk;
}

vst3::tresult HostFrame::registerTimer(void* self, ITimerHandler* h, TimerInterval ms) {
  if (h == nullptr) return kInvalidArgument;
  HostFrame* host = of(self);
  // One timer per handler: a second registration is refused and the first interval stays.
  if (host->hasTimer(h)) return kResultFalse;
  addRefOf(h);
  host->timers_.push_back({h, ms});
  return kResultOk;
}

vst3::tresult HostFrame::unregisterTimer(void* self, ITimerHandler* h) {
  if (h == nullptr) return kInvalidArgument;
  HostFrame* host = of(self);
  const auto it = std::find_if(host->timers_.begin(), host->timers_.end(),
                               [&](const Timer& t) { return t.handler == h; });
  if (it == host->timers_.end()) return kResultFalse;
  host->timers_.erase(it);
  releaseOf(h);
  return kResultOk;
}

const IPlugFrameVtbl HostFrame::kFrameVtbl = {frameQuery, addRef, release, resizeView};
const IRunLoopVtbl HostFrame::kLoopVtbl = {
    loopQuery,     addRef,         release, registerEventHandler, unregisterEventHandler,
    registerTimer, unregisterTimer};

}  // namespace quarrion::snapshot

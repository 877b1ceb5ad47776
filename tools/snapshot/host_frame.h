// The host side of an open editor: the IPlugFrame handed to the view and the
// Linux IRunLoop found through it. Timers and file-descriptor handlers run
// only when Tick() is called, on the calling thread (the tool's only one).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "vst3/vst3.h"

namespace quarrion::snapshot {

class HostFrame {
 public:
  HostFrame();
  ~HostFrame();
  HostFrame(const HostFrame&) = delete;
  HostFrame& operator=(const HostFrame&) = delete;

  vst3::IPlugFrame* frame() { return reinterpret_cast<vst3::IPlugFrame*>(&frame_); }

  // The latest size the view asked for through resizeView, once.
  std::optional<vst3::ViewRect> TakeResize();

  // Waits for the shortest timer interval (30 ms without timers), handing
  // ready file descriptors to their handlers meanwhile, then fires every
  // timer once.
  void Tick();

  size_t timers() const { return timers_.size(); }
  size_t eventHandlers() const { return handlers_.size(); }
  // Drops the references still held on timers and handlers.
  void Clear();

 private:
  struct Obj {
    const void* vtbl;
    HostFrame* host;
  };
  struct Timer {
    vst3::ITimerHandler* handler;
    vst3::TimerInterval ms;
  };
  struct Handler {
    vst3::IEventHandler* handler;
    int fd;
  };

  static HostFrame* of(void* self) { return static_cast<Obj*>(self)->host; }
  static vst3::tresult frameQuery(void* self, const uint8_t* iid, void** obj);
  static vst3::tresult loopQuery(void* self, const uint8_t* iid, void** obj);
  static vst3::uint32 addRef(void* self);
  static vst3::uint32 release(void* self);
  static vst3::tresult resizeView(void* self, vst3::IPlugView* view, vst3::ViewRect* rect);
  static vst3::tresult registerEventHandler(void* self, vst3::IEventHandler* h, int fd);
  static vst3::tresult unregisterEventHandler(void* self, vst3::IEventHandler* h);
  static vst3::tresult registerTimer(void* self, vst3::ITimerHandler* h, vst3::TimerInterval ms);
  static vst3::tresult unregisterTimer(void* self, vst3::ITimerHandler* h);

  static const vst3::IPlugFrameVtbl kFrameVtbl;
  static const vst3::IRunLoopVtbl kLoopVtbl;

  bool hasTimer(vst3::ITimerHandler* h) const;
  bool hasHandler(vst3::IEventHandler* h, int fd) const;

  Obj frame_;
  Obj loop_;
  std::vector<Timer> timers_;
  std::vector<Handler> handlers_;
  std::optional<vst3::ViewRect> resize_;
};

}  // namespace quarrion::snapshot

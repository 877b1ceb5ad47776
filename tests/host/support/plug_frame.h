// The host's IPlugFrame and its Linux IRunLoop (offered through the frame's
// queryInterface unless switched off). Records resize requests and timer and
// event-handler registrations, and can fire the registered timers the way a
// host's UI thread would.
#pragma once

#include <cstdint>
#include <vector>

#include "support/host_object.h"
#include "vst3/runloop.h"
#include "vst3/view.h"

namespace testhost {

class PlugFrame : public HostObject {
 public:
  struct Options {
    bool offerRunLoop = true;
    vst3::tresult resizeResult = vst3::kResultOk;
    vst3::tresult registerTimerResult = vst3::kResultOk;
    vst3::tresult registerEventHandlerResult = vst3::kResultOk;
  };

  struct Resize {
    vst3::IPlugView* view;
    vst3::ViewRect rect;
  };
  struct Timer {
    vst3::ITimerHandler* handler;
    uint64_t milliseconds;
  };
  struct EventHandler {
    vst3::IEventHandler* handler;
    int fd;
  };

  PlugFrame() : PlugFrame(Options{}) {}
  explicit PlugFrame(Options options);
  // Releases the references still held for registered handlers.
  ~PlugFrame();

  vst3::IPlugFrame* get() { return frame_.get(); }
  vst3::IRunLoop* runLoop() { return runLoop_.get(); }
  Options& options() { return options_; }

  const std::vector<Resize>& Resizes() const { return resizes_; }
  // Every successful registerTimer call, in order (kept after unregistering).
  const std::vector<Timer>& TimerRegistrations() const { return timerRegistrations_; }
  const std::vector<vst3::ITimerHandler*>& TimerUnregistrations() const { return timerUnregs_; }
  // Timers registered and not yet unregistered.
  const std::vector<Timer>& ActiveTimers() const { return activeTimers_; }
  const std::vector<EventHandler>& ActiveEventHandlers() const { return activeHandlers_; }
  int EventHandlerUnregistrations() const { return eventUnregs_; }

  // Calls onTimer of every active timer once (a copy of the list, so a tick
  // may unregister timers). Returns the number of calls.
  int FireTimers();
  // Calls onFDIsSet(fd) of every active event handler registered for fd.
  int FireEvent(int fd);

  vst3::tresult QueryInterfaceImpl(const uint8_t* iid, void** obj);

 private:
  static vst3::tresult ResizeView(void* self, vst3::IPlugView* view, vst3::ViewRect* newSize);
  static vst3::tresult RegisterEventHandler(void* self, vst3::IEventHandler* handler,
                                            vst3::FileDescriptor fd);
  static vst3::tresult UnregisterEventHandler(void* self, vst3::IEventHandler* handler);
  static vst3::tresult RegisterTimer(void* self, vst3::ITimerHandler* handler,
                                     vst3::TimerInterval milliseconds);
  static vst3::tresult UnregisterTimer(void* self, vst3::ITimerHandler* handler);

  Options options_;
  Face<vst3::IPlugFrame> frame_;
  Face<vst3::IRunLoop> runLoop_;
  std::vector<Resize> resizes_;
  std::vector<Timer> timerRegistrations_;
  std::vector<vst3::ITimerHandler*> timerUnregs_;
  std::vector<Timer> activeTimers_;
  std::vector<EventHandler> activeHandlers_;
  int eventUnregs_ = 0;
};

}  // namespace testhost

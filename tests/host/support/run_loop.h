// The host's Linux IRunLoop, an object of its own (with its own reference
// count) that a plug frame offers. Records timer and event-handler
// registrations, holds a reference on each registered handler as a host
// does, and fires the timers the way a host's UI thread would.
#pragma once

#include <cstdint>
#include <vector>

#include "support/host_object.h"
#include "vst3/runloop.h"

namespace testhost {

class RunLoop : public HostObject {
 public:
  struct Options {
    vst3::tresult registerTimerResult = vst3::kResultOk;
    vst3::tresult registerEventHandlerResult = vst3::kResultOk;
  };
  struct Timer {
    vst3::ITimerHandler* handler;
    uint64_t milliseconds;
  };
  struct EventHandler {
    vst3::IEventHandler* handler;
    int fd;
  };

  RunLoop() : RunLoop(Options{}) {}
  explicit RunLoop(Options options);
  // Releases the references still held for registered handlers.
  ~RunLoop();

  vst3::IRunLoop* get() { return face_.get(); }
  Options& options() { return options_; }

  // Every registerTimer call that succeeded, in order (kept after
  // unregistering).
  const std::vector<Timer>& TimerRegistrations() const { return timerRegistrations_; }
  // Every unregisterTimer call, in order, known handler or not.
  const std::vector<vst3::ITimerHandler*>& TimerUnregistrations() const { return timerUnregs_; }
  // How often unregisterTimer was called for handler.
  int UnregistrationsOf(vst3::ITimerHandler* handler) const;
  // Timers registered and not yet unregistered.
  const std::vector<Timer>& ActiveTimers() const { return activeTimers_; }
  const std::vector<EventHandler>& ActiveEventHandlers() const { return activeHandlers_; }
  int EventHandlerUnregistrations() const { return eventUnregs_; }

  // Calls onTimer of every active timer once (a copy of the list, so a tick
  // may unregister timers; one unregistered by an earlier tick is skipped).
  // Returns the number of calls.
  int FireTimers();
  // Calls onFDIsSet(fd) of every active event handler registered for fd.
  int FireEvent(int fd);
  // As a host's loop turning once: waits up to `ms` milliseconds for any
  // watched descriptor to become readable and calls the handlers of those
  // that are. Returns the number of calls.
  int DispatchReady(int ms);

  vst3::tresult QueryInterfaceImpl(const uint8_t* iid, void** obj);

 private:
  static vst3::tresult RegisterEventHandler(void* self, vst3::IEventHandler* handler,
                                            vst3::FileDescriptor fd);
  static vst3::tresult UnregisterEventHandler(void* self, vst3::IEventHandler* handler);
  static vst3::tresult RegisterTimer(void* self, vst3::ITimerHandler* handler,
                                     vst3::TimerInterval milliseconds);
  static vst3::tresult UnregisterTimer(void* self, vst3::ITimerHandler* handler);

  Options options_;
  Face<vst3::IRunLoop> face_;
  std::vector<Timer> timerRegistrations_;
  std::vector<vst3::ITimerHandler*> timerUnregs_;
  std::vector<Timer> activeTimers_;
  std::vector<EventHandler> activeHandlers_;
  int eventUnregs_ = 0;
};

}  // namespace testhost

// The editor's timer source, as far as it does not depend on the host: the
// host's run loop counts whole milliseconds, and every timer an editor
// starts is stopped exactly once, by the editor or when its view goes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include "framework/errors/error.h"

namespace tessel::uitimer {

// The interval in milliseconds, rounded up (30 ms stays 30, 1.5 ms becomes 2,
// 1 ns becomes 1); ErrInvalidArgument for an interval of zero or less.
Result<uint64_t> Milliseconds(std::chrono::nanoseconds interval);

// A running timer: `stop` unregisters it from the host and frees its handle.
struct editorTimer {
  std::function<void()> stop;
};

// The timers started through one view and not yet stopped. Host UI thread
// only; no lock.
class timerSet {
 public:
  timerSet();
  timerSet(const timerSet&) = delete;
  timerSet& operator=(const timerSet&) = delete;
  // Stops nothing: the owner stops its timers before it goes.
  ~timerSet() = default;

  // Adds a running timer. The answer, while the timer is still in the set,
  // takes it out and runs its stop; any later call does nothing, also once
  // the set itself is gone.
  std::function<void()> Add(editorTimer timer);
  // Takes every timer out and runs its stop, in no particular order. A stop
  // that starts or stops timers of this set is safe.
  void StopAll();
  size_t Size() const { return running_->timers.size(); }

 private:
  struct running {
    uint64_t next = 1;
    std::unordered_map<uint64_t, editorTimer> timers;
  };
  std::shared_ptr<running> running_;
};

}  // namespace tessel::uitimer

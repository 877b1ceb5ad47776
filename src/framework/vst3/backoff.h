// Waiting for another thread of the instance (never on the audio thread):
// a few pauses of the processor, then sleeps that grow to a millisecond.
// Yielding alone would not do: a waiter of higher real-time priority on the
// same processor gets the processor straight back from sched_yield, and the
// thread it waits for never runs. A sleep lets it run.
#pragma once

#include <chrono>
#include <thread>

namespace tessel::plugin {

class backoff {
 public:
  void pause() {
    if (step_ < kSpins) {
      ++step_;
      __builtin_ia32_pause();
      return;
    }
    std::this_thread::sleep_for(sleep_);
    if (sleep_ < kLongest) sleep_ *= 2;
  }

 private:
  static constexpr int kSpins = 64;
  static constexpr std::chrono::microseconds kLongest{1000};
  int step_ = 0;
  std::chrono::microseconds sleep_{20};
};

// Waits until done() holds or `bound` has passed; true when it holds.
template <class Done>
bool waitUntil(Done&& done, std::chrono::nanoseconds bound) {
  const auto until = std::chrono::steady_clock::now() + bound;
  backoff b;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return done();
    b.pause();
  }
  return true;
}

// Waits until done() holds, however long that takes: for a thread that is
// sure to finish what it is doing soon (a program switch under way).
template <class Done>
void waitFor(Done&& done) {
  backoff b;
  while (!done()) b.pause();
}

}  // namespace tessel::plugin

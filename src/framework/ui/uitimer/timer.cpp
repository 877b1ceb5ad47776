#include "framework/ui/uitimer/timer.h"

#include <utility>

namespace tessel::uitimer {

Result<uint64_t> Milliseconds(std::chrono::nanoseconds interval) {
  const int64_t ns = interval.count();
  if (ns <= 0) return Fail(ErrInvalidArgument());
  // Divided first, so that the largest intervals cannot overflow.
  constexpr int64_t kPerMillisecond = 1'000'000;
  return static_cast<uint64_t>(ns / kPerMillisecond + (ns % kPerMillisecond != 0 ? 1 : 0));
}

timerSet::timerSet() : running_(std::make_shared<running>()) {}

std::function<void()> timerSet::Add(editorTimer timer) {
  const uint64_t id = running_->next++;
  running_->timers.emplace(id, std::move(timer));
  return [weak = std::weak_ptr<running>(running_), id] {
    std::shared_ptr<running> r = weak.lock();
    if (!r) return;
    auto it = r->timers.find(id);
    if (it == r->timers.end()) return;
    editorTimer t = std::move(it->second);
    r->timers.erase(it);
    if (t.stop) t.stop();
  };
}

void timerSet::StopAll() {
  // Out of the set first: a stop may reach back into it.
  while (!running_->timers.empty()) {
    std::unordered_map<uint64_t, editorTimer> taken;
    taken.swap(running_->timers);
    for (auto& [id, t] : taken) {
      if (t.stop) t.stop();
    }
  }
}

}  // namespace tessel::uitimer

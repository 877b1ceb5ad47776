#include "framework/midi/event_queue.h"

#include <mutex>

namespace tessel::midi {

EventQueue::EventQueue(std::size_t capacity) { events_.reserve(capacity); }

void EventQueue::Add(const Event& event) {
  std::unique_lock lock(mu_);
  // Walk back past every later event so equal offsets keep their order; the
  // common case (events arriving in order) inserts at the end.
  auto pos = events_.end();
  while (pos != events_.begin() && (pos - 1)->Offset > event.Offset) --pos;
  events_.insert(pos, event);
}

std::vector<Event>& EventQueue::AppendAllEvents(std::vector<Event>& dst) const {
  std::shared_lock lock(mu_);
  dst.insert(dst.end(), events_.begin(), events_.end());
  return dst;
}

void EventQueue::Clear() {
  std::unique_lock lock(mu_);
  events_.clear();
}

void EventQueue::Reserve(std::size_t n) {
  std::unique_lock lock(mu_);
  if (events_.capacity() < n) events_.reserve(n);
}

std::size_t EventQueue::Len() const {
  std::shared_lock lock(mu_);
  return events_.size();
}

std::size_t EventQueue::Capacity() const {
  std::shared_lock lock(mu_);
  return events_.capacity();
}

}  // namespace tessel::midi

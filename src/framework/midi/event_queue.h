// Per-block event queues of a processing context. The audio thread fills
// and drains them within one process call; the locks only guard against a
// processor that touches a queue from another thread.
#pragma once

#include <cstddef>
#include <shared_mutex>
#include <vector>

#include "framework/midi/event.h"

namespace tessel::midi {

// Room a queue starts with; it grows only for a block that brings more.
inline constexpr std::size_t defaultQueueCapacity = 128;

// Events kept sorted by Offset; equal offsets stay in insertion order.
class EventQueue {
 public:
  explicit EventQueue(std::size_t capacity = defaultQueueCapacity);

  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;

  void Add(const Event& event);
  // Appends every event to dst (in order) and returns it.
  std::vector<Event>& AppendAllEvents(std::vector<Event>& dst) const;
  // Empties the queue and keeps its room.
  void Clear();
  // Grows the room to at least n events.
  void Reserve(std::size_t n);

  std::size_t Len() const;
  std::size_t Capacity() const;

 private:
  mutable std::shared_mutex mu_;
  std::vector<Event> events_;
};

// The input queue (events for the processor) and the output queue (events
// the processor emits for the host).
class EventBuffer {
 public:
  explicit EventBuffer(std::size_t inputCapacity = defaultQueueCapacity,
                       std::size_t outputCapacity = defaultQueueCapacity)
      : inputQueue_(inputCapacity), outputQueue_(outputCapacity) {}

  EventQueue& InputQueue() { return inputQueue_; }
  EventQueue& OutputQueue() { return outputQueue_; }
  const EventQueue& InputQueue() const { return inputQueue_; }
  const EventQueue& OutputQueue() const { return outputQueue_; }

  void ClearAll() {
    inputQueue_.Clear();
    outputQueue_.Clear();
  }
  void ReserveOutputEvents(std::size_t n) { outputQueue_.Reserve(n); }

 private:
  EventQueue inputQueue_;
  EventQueue outputQueue_;
};

}  // namespace tessel::midi

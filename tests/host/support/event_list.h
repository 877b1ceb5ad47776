// The host's IEventList: holds the events given to it (input) and collects
// those the module adds (output). Storage is reserved up front.
#pragma once

#include <cstdint>
#include <vector>

#include "support/host_object.h"
#include "vst3/events.h"

namespace testhost {

class EventList : public HostObject {
 public:
  explicit EventList(std::vector<vst3::Event> events = {}, size_t capacity = 1024);

  vst3::IEventList* get() { return face_.get(); }
  const std::vector<vst3::Event>& Events() const { return events_; }
  void Clear() { events_.clear(); }

  vst3::tresult QueryInterfaceImpl(const uint8_t* iid, void** obj);

 private:
  static int32_t GetEventCount(void* self);
  static vst3::tresult GetEvent(void* self, int32_t index, vst3::Event* e);
  static vst3::tresult AddEvent(void* self, vst3::Event* e);

  Face<vst3::IEventList> face_;
  std::vector<vst3::Event> events_;
  size_t capacity_;
};

// Small builders for input events.
vst3::Event NoteOn(int32_t sampleOffset, int16_t channel, int16_t pitch, float velocity,
                   int32_t noteId = -1, int32_t busIndex = 0);
vst3::Event NoteOff(int32_t sampleOffset, int16_t channel, int16_t pitch, float velocity = 0,
                    int32_t noteId = -1, int32_t busIndex = 0);

}  // namespace testhost

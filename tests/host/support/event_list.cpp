#include "support/event_list.h"

namespace testhost {
namespace {

using L = vst3::IEventList;

}  // namespace

EventList::EventList(std::vector<vst3::Event> events, size_t capacity)
    : events_(std::move(events)), capacity_(capacity) {
  static constexpr vst3::IEventListVtbl kVtbl = {
      .queryInterface = Unknown<EventList, L>::queryInterface,
      .addRef = Unknown<EventList, L>::addRef,
      .release = Unknown<EventList, L>::release,
      .getEventCount = &GetEventCount,
      .getEvent = &GetEvent,
      .addEvent = &AddEvent,
  };
  face_ = {{&kVtbl}, this};
  if (events_.size() < capacity_) events_.reserve(capacity_);
}

vst3::tresult EventList::QueryInterfaceImpl(const uint8_t* iid, void** obj) {
  if (obj == nullptr || iid == nullptr) return vst3::kInvalidArgument;
  if (vst3::iid_equal(iid, vst3::FUnknown::iid) || vst3::iid_equal(iid, L::iid)) {
    return Hand(*this, face_, obj);
  }
  *obj = nullptr;
  return vst3::kNoInterface;
}

int32_t EventList::GetEventCount(void* self) {
  return static_cast<int32_t>(OwnerOf<EventList, L>(self)->events_.size());
}

vst3::tresult EventList::GetEvent(void* self, int32_t index, vst3::Event* e) {
  auto* l = OwnerOf<EventList, L>(self);
  if (e == nullptr) return vst3::kInvalidArgument;
  if (index < 0 || static_cast<size_t>(index) >= l->events_.size()) return vst3::kInvalidArgument;
  *e = l->events_[static_cast<size_t>(index)];
  return vst3::kResultOk;
}

vst3::tresult EventList::AddEvent(void* self, vst3::Event* e) {
  auto* l = OwnerOf<EventList, L>(self);
  if (e == nullptr) return vst3::kInvalidArgument;
  if (l->events_.size() >= l->capacity_) return vst3::kResultFalse;
  l->events_.push_back(*e);
  return vst3::kResultOk;
}

vst3::Event NoteOn(int32_t sampleOffset, int16_t channel, int16_t pitch, float velocity,
                   int32_t noteId, int32_t busIndex) {
  vst3::Event e{};
  e.busIndex = busIndex;
  e.sampleOffset = sampleOffset;
  e.type = vst3::Event::kNoteOnEvent;
  e.noteOn = {.channel = channel,
              .pitch = pitch,
              .tuning = 0,
              .velocity = velocity,
              .length = 0,
              .noteId = noteId};
  return e;
}

vst3::Event NoteOff(int32_t sampleOffset, int16_t channel, int16_t pitch, float velocity,
                    int32_t noteId, int32_t busIndex) {
  vst3::Event e{};
  e.busIndex = busIndex;
  e.sampleOffset = sampleOffset;
  e.type = vst3::Event::kNoteOffEvent;
  e.noteOff = {
      .channel = channel, .pitch = pitch, .velocity = velocity, .noteId = noteId, .tuning = 0};
  return e;
}

}  // namespace testhost

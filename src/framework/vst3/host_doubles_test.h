// Minimal host objects for driving the processing bridge directly: a
// parameter-change list, value queues and an event list, each a plain
// VST 3 function table over test data.
#pragma once

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "vst3/processor.h"

namespace tessel::process::testing {

// Hands out (sample offset, value) pairs in vector order, neither sorted nor checked, so a test
// can feed the bridge unordered or out-of-block offsets. The test owns the object and must keep it
// alive while a Changes list points to it.
struct Queue : vst3::IParamValueQueue {
  uint32_t id = 0;
  std::vector<std::pair<int32_t, double>> points;
  std::set<int32_t> refused;  // getPoint answers kResultFalse for these

  // In the initializer list id(id) sets the member from the parameter of the same name. The table
  // pointer belongs to the base struct, so it can't be set there and is assigned in the body.
  Queue(uint32_t id, std::vector<std::pair<int32_t, double>> points) : id(id), points(points) {
    vtbl = &kVtbl;
  }

  // Steps back through the interface type the bridge was given before going down to Queue. Casting
  // the void pointer straight to Queue would be right only while the base sits at offset zero.
  static Queue* of(void* self) {
    return static_cast<Queue*>(static_cast<vst3::IParamValueQueue*>(self));
  }
  // Slots are filled by position. addRef and release answer a fixed 1, so no call through the
  // table deletes a queue.
  static inline const vst3::IParamValueQueueVtbl kVtbl = {
      +[](void*, const uint8_t*, void** obj) -> vst3::tresult {
        *obj = nullptr;
        return vst3::kNoInterface;
      },
      +[](void*) -> vst3::uint32 { return 1; },
      +[](void*) -> vst3::uint32 { return 1; },
      +[](void* self) -> vst3::ParamID { return of(self)->id; },
      +[](void* self) -> vst3::int32 { return static_cast<vst3::int32>(of(self)->points.size()); },
      +[](void* self, vst3::int32 i, vst3::int32* offset, double* value) -> vst3::tresult {
        Queue* q = of(self);
        // With three points, indexes 0 to 2 pass; -1 and 3 leave both outputs untouched.
        if (i < 0 || static_cast<std::size_t>(i) >= q->points.size()) return vst3::kInvalidArgument;
        *offset = q->points[static_cast<std::size_t>(i)].first;
        // By now the offset is written but the value is not, so a caller that ignores the result
        // pairs a new offset with a stale value.
        if (q->refused.count(i)) return vst3::kResultFalse;
        *value = q->points[static_cast<std::size_t>(i)].second;
        return vst3::kResultOk;
      },
      +[](void*, vst3::int32, double, vst3::int32*) -> vst3::tresult { return vst3::kResultFalse; },
  };
};

struct Changes : vst3::IParameterChanges {
  std::vector<Queue*> queues;  // entries may be null

  explicit Changes(std::vector<Queue*> queues = {}) : queues(std::move(queues)) { vtbl = &kVtbl; }

  static Changes* of(void* self) {
    return static_cast<Changes*>(static_cast<vst3::IParameterChanges*>(self));
  }
  static inline const vst3::IParameterChangesVtbl kVtbl = {
      +[](void*, const uint8_t*, void** obj) -> vst3::tresult {
        *obj = nullptr;
        return vst3::kNoInterface;
      },
      +[](void*) -> vst3::uint32 { return 1; },
      +[](void*) -> vst3::uint32 { return 1; },
      +[](void* self) -> vst3::int32 { return static_cast<vst3::int32>(of(self)->queues.size()); },
      +[](void* self, vst3::int32 i) -> vst3::IParamValueQueue* {
        Changes* c = of(self);
        if (i < 0 || static_cast<std::size_t>(i) >= c->queues.size()) return nullptr;
        // A null entry still counts in the total, so a list of three can answer null for index 1.
        return c->queues[static_cast<std::size_t>(i)];
      },
      +[](void*, const vst3::ParamID*, vst3::int32*) -> vst3::IParamValueQueue* { return nullptr; },
  };
};

// Plays both the input and the output list: events sent by the plug-in go to a separate vector and
// don't come back through getEvent.
struct Events : vst3::IEventList {
  std::vector<vst3::Event> events;  // what getEvent hands out
  // Positions for which getEvent answers kResultFalse and leaves the caller's event as it was.
  std::set<int32_t> refused;
  std::vector<vst3::Event> added;  // what the plug-in sent
  int reads = 0;                   // getEventCount and getEvent calls

  Events() { vtbl = &kVtbl; }

  static Events* of(void* self) {
    return static_cast<Events*>(static_cast<vst3::IEventList*>(self));
  }
  static inline const vst3::IEventListVtbl kVtbl = {
      +[](void*, const uint8_t*, void** obj) -> vst3::tresult {
        *obj = nullptr;
        return vst3::kNoInterface;
      },
      +[](void*) -> vst3::uint32 { return 1; },
      +[](void*) -> vst3::uint32 { return 1; },
      +[](void* self) -> vst3::int32 {
        ++of(self)->reads;
        return static_cast<vst3::int32>(of(self)->events.size());
      },
      +[](void* self, vst3::int32 i, vst3::Event* e) -> vst3::tresult {
        Events* l = of(self);
        // Counted before the checks, so rejected and refused reads count too.
        ++l->reads;
        if (i < 0 || static_cast<std::size_t>(i) >= l->events.size()) return vst3::kInvalidArgument;
        if (l->refused.count(i)) return vst3::kResultFalse;
        *e = l->events[static_cast<std::size_t>(i)];
        return vst3::kResultOk;
      },
      +[](void* self, vst3::Event* e) -> vst3::tresult {
        of(self)->added.push_back(*e);
        return vst3::kResultOk;
      },
  };
};

// Value initialization zeroes the fields not set here; a noteId of -1 says the note carries no ID.
inline vst3::Event noteOn(int32_t offset, int16_t channel, int16_t pitch, float velocity) {
  vst3::Event e{};
  e.sampleOffset = offset;
  e.type = vst3::Event::kNoteOnEvent;
  e.noteOn.channel = channel;
  e.noteOn.pitch = pitch;
  e.noteOn.velocity = velocity;
  e.noteOn.noteId = -1;
  return e;
}

inline vst3::Event noteOff(int32_t offset, int16_t channel, int16_t pitch, float velocity) {
  vst3::Event e{};
  e.sampleOffset = offset;
  e.type = vst3::Event::kNoteOffEvent;
  e.noteOff.channel = channel;
  e.noteOff.pitch = pitch;
  e.noteOff.velocity = velocity;
  e.noteOff.noteId = -1;
  return e;
}

}  // namespace tessel::process::testing

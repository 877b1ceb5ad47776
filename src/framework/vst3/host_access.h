// Null-safe calls into the host objects of one process call. Every result
// lands in caller-provided storage, so reading points and events across the
// binary boundary allocates nothing.
#pragma once

#include <cstdint>

#include "vst3/processor.h"

namespace tessel::process {

// 0 for a null list.
int32_t getParameterChangeCount(vst3::IParameterChanges* changes);
// null for a null list.
vst3::IParamValueQueue* getParameterData(vst3::IParameterChanges* changes, int32_t index);
// 0 for a null queue.
uint32_t getParameterId(vst3::IParamValueQueue* queue);
// 0 for a null queue.
int32_t getPointCount(vst3::IParamValueQueue* queue);
// kResultFalse for a null queue or out-pointer; the value is copied out only
// when the host answers kResultOk.
vst3::tresult getPoint(vst3::IParamValueQueue* queue, int32_t index, int32_t* offset,
                       double* value);

// Adds one point (id, offset, value) to the host's output change list; the
// host's answers are ignored. Nothing is added to a null list.
void addOutputParameterPoint(vst3::IParameterChanges* changes, uint32_t id, int32_t offset,
                             double value);

// 0 for a null list.
int32_t getEventCount(vst3::IEventList* list);
// kResultFalse for a null list or event pointer.
vst3::tresult getEvent(vst3::IEventList* list, int32_t index, vst3::Event* event);
inline uint16_t getEventType(const vst3::Event& event) { return event.type; }
inline const vst3::NoteOnEvent& getNoteOnEvent(const vst3::Event& event) { return event.noteOn; }
inline const vst3::NoteOffEvent& getNoteOffEvent(const vst3::Event& event) { return event.noteOff; }

inline float** getChannelBuffers32(const vst3::AudioBusBuffers& bus) {
  return bus.channelBuffers32;
}

// Sends one note to the host's output list (bus 0, velocity 0..127 mapped to
// 0..1); the host's answer is ignored. Nothing is sent to a null list.
void addOutputNote(vst3::IEventList* list, int32_t sampleOffset, uint8_t channel, uint8_t pitch,
                   uint8_t velocity, bool noteOn);

}  // namespace tessel::process

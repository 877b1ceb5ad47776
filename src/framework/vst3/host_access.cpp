/*
 * Wraps the function tables of the host's parameter and event lists. Each wrapper checks the
 * object, its table and the slot it needs, in that order, and answers with a neutral result if one
 * is null, so callers can loop over a count without checks of their own. Input is read as count,
 * then item by index; output is built locally and handed to the host in one call.
 */
#include "framework/vst3/host_access.h"

namespace tessel::process {

int32_t getParameterChangeCount(vst3::IParameterChanges* changes) {
  if (changes == nullptr || changes->vtbl == nullptr || changes->vtbl->getParameterCount == nullptr)
    return 0;
  return changes->vtbl->getParameterCount(changes);
}

vst3::IParamValueQueue* getParameterData(vst3::IParameterChanges* changes, int32_t index) {
  if (changes == nullptr || changes->vtbl == nullptr || changes->vtbl->getParameterData == nullptr)
    return nullptr;
  return changes->vtbl->getParameterData(changes, index);
}

// 0 can also be a real parameter ID, so callers must check the queue itself to tell the two apart.
uint32_t getParameterId(vst3::IParamValueQueue* queue) {
  if (queue == nullptr || queue->vtbl == nullptr || queue->vtbl->getParameterId == nullptr)
    return 0;
  return queue->vtbl->getParameterId(queue);
}

int32_t getPointCount(vst3::IParamValueQueue* queue) {
  if (queue == nullptr || queue->vtbl == nullptr || queue->vtbl->getPointCount == nullptr) return 0;
  return queue->vtbl->getPointCount(queue);
}

vst3::tresult getPoint(vst3::IParamValueQueue* queue, int32_t index, int32_t* offset,
                       double* value) {
  if (queue == nullptr || queue->vtbl == nullptr || queue->vtbl->getPoint == nullptr ||
      offset == nullptr || value == nullptr)
    return vst3::kResultFalse;
  // The host writes into a local, so the caller's value keeps its old content when the call fails.
  // The offset has no such protection: the host writes straight to the caller's variable.
  double got = 0;
  const vst3::tresult r = queue->vtbl->getPoint(queue, index, offset, &got);
  if (r == vst3::kResultOk) *value = got;
  return r;
}

void addOutputParameterPoint(vst3::IParameterChanges* changes, uint32_t id, int32_t offset,
                             double value) {
  if (changes == nullptr || changes->vtbl == nullptr || changes->vtbl->addParameterData == nullptr)
    return;
  // The host interface wants somewhere to store the index of the queue; the value is not used
  // here, and neither is pointIndex below.
  int32_t queueIndex = 0;
  vst3::IParamValueQueue* queue = changes->vtbl->addParameterData(changes, &id, &queueIndex);
  // The host may decline to provide a queue, in which case the point is dropped silently.
  if (queue == nullptr || queue->vtbl == nullptr || queue->vtbl->addPoint == nullptr) return;
  int32_t pointIndex = 0;
  queue->vtbl->addPoint(queue, offset, value, &pointIndex);
}

int32_t getEventCount(vst3::IEventList* list) {
  if (list == nullptr || list->vtbl == nullptr || list->vtbl->getEventCount == nullptr) return 0;
  return list->vtbl->getEventCount(list);
}

vst3::tresult getEvent(vst3::IEventList* list, int32_t index, vst3::Event* event) {
  if (list == nullptr || list->vtbl == nullptr || list->vtbl->getEvent == nullptr ||
      event == nullptr)
    return vst3::kResultFalse;
  return list->vtbl->getEvent(list, index, event);
}

void addOutputNote(vst3::IEventList* list, int32_t sampleOffset, uint8_t channel, uint8_t pitch,
                   uint8_t velocity, bool noteOn) {
  if (list == nullptr || list->vtbl == nullptr || list->vtbl->addEvent == nullptr) return;
  // Zero-initialised so that no indeterminate bytes reach the host in fields that are not set
  // below.
  vst3::Event e{};
  e.busIndex = 0;
  e.sampleOffset = sampleOffset;
  e.ppqPosition = 0;
  e.flags = 0;
  // 127 maps to 1.0 and 64 to about 0.504. Values above 127 are not clamped and would exceed 1.
  const float v = static_cast<float>(velocity) / 127.0f;
  if (noteOn) {
    // The type tells the host which member to read, so it must be set together with the matching
    // noteOn or noteOff fields.
    e.type = vst3::Event::kNoteOnEvent;
    e.noteOn.channel = channel;
    e.noteOn.pitch = pitch;
    e.noteOn.tuning = 0;
    e.noteOn.velocity = v;
    e.noteOn.length = 0;
    // In VST3 a note ID of -1 means that none is given, so the note is identified by channel and
    // pitch.
    e.noteOn.noteId = -1;
  } else {
    e.type = vst3::Event::kNoteOffEvent;
    e.noteOff.channel = channel;
    e.noteOff.pitch = pitch;
    e.noteOff.velocity = v;
    e.noteOff.noteId = -1;
    e.noteOff.tuning = 0;
  }
  // The event lives on this stack frame, so the pointer is valid only during the call.
  list->vtbl->addEvent(list, &e);
}

}  // namespace tessel::process

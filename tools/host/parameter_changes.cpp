/*
 * Implements the plug-in API's parameter change interfaces as hand-filled function tables over
 * fixed arrays. Each interface struct is the first member of its object, so the pointer a plug-in
 * passes back as self can be cast straight to the object that holds it. Points added by the host
 * and points added by a plug-in go through the same lookup and insertion code, which keeps one
 * queue per parameter and the points of a queue sorted by offset.
 */
#include "host/parameter_changes.h"

#include <algorithm>

namespace quarrion::host {

namespace {

// The lists live on the host's stack or in its objects; the plug-in gets no
// ownership, so reference counting is a formality.
vst3::uint32 noRef(void*) { return 1; }

// Answers for the base interface and for Iface only; any other ID yields null and kNoInterface. No
// reference is added on success, as counting has no effect here.
template <typename Iface>
vst3::tresult queryAs(void* self, const uint8_t* iid, void** obj) {
  if (obj == nullptr) return vst3::kInvalidArgument;
  if (vst3::iid_equal(iid, vst3::FUnknown::iid) || vst3::iid_equal(iid, Iface::iid)) {
    *obj = self;
    return vst3::kResultOk;
  }
  *obj = nullptr;
  return vst3::kNoInterface;
}

}  // namespace

// The entries are matched to the table's function pointers by position, so their order must follow
// the declaration of the struct.
const vst3::IParameterChangesVtbl ParameterChanges::kChangesVtbl = {
    queryAs<vst3::IParameterChanges>,
    noRef,
    noRef,
    [](void* self) -> vst3::int32 { return static_cast<Self*>(self)->owner->used_; },
    [](void* self, vst3::int32 index) -> vst3::IParamValueQueue* {
      ParameterChanges* pc = static_cast<Self*>(self)->owner;
      // Queues at or past used_ may still hold data from before the last Clear, so they are not
      // handed out.
      if (index < 0 || index >= pc->used_) return nullptr;
      return &pc->queues_[static_cast<size_t>(index)].iface;
    },
    [](void* self, const vst3::ParamID* id, vst3::int32* index) -> vst3::IParamValueQueue* {
      if (id == nullptr) return nullptr;
      Queue* q = static_cast<Self*>(self)->owner->addQueue(*id, index);
      return q != nullptr ? &q->iface : nullptr;
    },
};

const vst3::IParamValueQueueVtbl ParameterChanges::kQueueVtbl = {
    queryAs<vst3::IParamValueQueue>,
    noRef,
    noRef,
    [](void* self) -> vst3::ParamID { return static_cast<Queue*>(self)->id; },
    [](void* self) -> vst3::int32 { return static_cast<Queue*>(self)->count; },
    [](void* self, vst3::int32 index, vst3::int32* offset, vst3::ParamValue* value) {
      const Queue* q = static_cast<Queue*>(self);
      if (index < 0 || index >= q->count) return vst3::kResultFalse;
      if (offset != nullptr) *offset = q->points[static_cast<size_t>(index)].offset;
      if (value != nullptr) *value = q->points[static_cast<size_t>(index)].value;
      return vst3::kResultOk;
    },
    [](void* self, vst3::int32 offset, vst3::ParamValue value, vst3::int32* index) {
      Queue* q = static_cast<Queue*>(self);
      if (q->count >= kMaxPoints) return vst3::kResultFalse;
      // Points stay ordered by offset; a point at an existing offset replaces it.
      int32_t at = q->count;
      while (at > 0 && q->points[static_cast<size_t>(at - 1)].offset > offset) --at;
      // With offsets 0, 32, 64 and a new point at 32, the scan stops at 2, and the point at index
      // 1 takes the new value.
      if (at > 0 && q->points[static_cast<size_t>(at - 1)].offset == offset) {
        q->points[static_cast<size_t>(at - 1)].value = value;
        if (index != nullptr) *index = at - 1;
        return vst3::kResultOk;
      }
      // With offsets 0, 32, 64 and a new point at 40, `at` is 2: 64 moves to slot 3 and slot 2
      // becomes free. The ranges overlap, so the move runs from the back; the capacity check above
      // guarantees the extra slot.
      std::move_backward(q->points.begin() + at, q->points.begin() + q->count,
                         q->points.begin() + q->count + 1);
      q->points[static_cast<size_t>(at)] = {offset, value};
      ++q->count;
      if (index != nullptr) *index = at;
      return vst3::kResultOk;
    },
};

// self_ keeps a pointer to this object, so the object must stay at its address. The points are
// left unset, since count limits what is read.
ParameterChanges::ParameterChanges() : self_{{&kChangesVtbl}, this} {
  for (Queue& q : queues_) {
    q.iface.vtbl = &kQueueVtbl;
    q.id = 0;
    q.count = 0;
  }
}

ParameterChanges::Queue* ParameterChanges::addQueue(vst3::ParamID id, int32_t* index) {
  for (int32_t i = 0; i < used_; ++i) {
    if (queues_[static_cast<size_t>(i)].id == id) {
      if (index != nullptr) *index = i;
      return &queues_[static_cast<size_t>(i)];
    }
  }
  if (used_ >= kMaxQueues) return nullptr;
  Queue& q = queues_[static_cast<size_t>(used_)];
  q.id = id;
  // Clear only lowers used_, so a reused queue still carries its old count until this reset.
  q.count = 0;
  if (index != nullptr) *index = used_;
  ++used_;
  return &q;
}

bool ParameterChanges::Add(vst3::ParamID id, int32_t sampleOffset, double value) {
  Queue* q = addQueue(id, nullptr);
  if (q == nullptr) return false;
  // Calls the table's own entry, so host points get the same ordering and replacement as a
  // plug-in's.
  return kQueueVtbl.addPoint(q, sampleOffset, value, nullptr) == vst3::kResultOk;
}

}  // namespace quarrion::host

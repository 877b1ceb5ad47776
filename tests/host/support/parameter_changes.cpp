#include "support/parameter_changes.h"

namespace testhost {
namespace {

using Q = vst3::IParamValueQueue;
using C = vst3::IParameterChanges;

template <class I>
vst3::tresult QuerySingle(HostObject& object, Face<I>& face, const uint8_t* iid, void** obj) {
  if (obj == nullptr || iid == nullptr) return vst3::kInvalidArgument;
  if (vst3::iid_equal(iid, vst3::FUnknown::iid) || vst3::iid_equal(iid, I::iid)) {
    return Hand(object, face, obj);
  }
  *obj = nullptr;
  return vst3::kNoInterface;
}

}  // namespace

ParamValueQueue::ParamValueQueue(size_t pointCapacity) : capacity_(pointCapacity) {
  static constexpr vst3::IParamValueQueueVtbl kVtbl = {
      .queryInterface = Unknown<ParamValueQueue, Q>::queryInterface,
      .addRef = Unknown<ParamValueQueue, Q>::addRef,
      .release = Unknown<ParamValueQueue, Q>::release,
      .getParameterId = &GetParameterId,
      .getPointCount = &GetPointCount,
      .getPoint = &GetPoint,
      .addPoint = &AddPoint,
  };
  face_ = {{&kVtbl}, this};
  points_.reserve(pointCapacity);
}

vst3::tresult ParamValueQueue::QueryInterfaceImpl(const uint8_t* iid, void** obj) {
  return QuerySingle(*this, face_, iid, obj);
}

vst3::ParamID ParamValueQueue::GetParameterId(void* self) {
  return OwnerOf<ParamValueQueue, Q>(self)->id_;
}

int32_t ParamValueQueue::GetPointCount(void* self) {
  return static_cast<int32_t>(OwnerOf<ParamValueQueue, Q>(self)->points_.size());
}

vst3::tresult ParamValueQueue::GetPoint(void* self, int32_t index, int32_t* sampleOffset,
                                        vst3::ParamValue* value) {
  auto* q = OwnerOf<ParamValueQueue, Q>(self);
  if (sampleOffset == nullptr || value == nullptr) return vst3::kInvalidArgument;
  if (index < 0 || static_cast<size_t>(index) >= q->points_.size()) return vst3::kInvalidArgument;
  *sampleOffset = q->points_[static_cast<size_t>(index)].sampleOffset;
  *value = q->points_[static_cast<size_t>(index)].value;
  return vst3::kResultOk;
}

vst3::tresult ParamValueQueue::AddPoint(void* self, int32_t sampleOffset, vst3::ParamValue value,
                                        int32_t* index) {
  auto* q = OwnerOf<ParamValueQueue, Q>(self);
  if (index == nullptr) return vst3::kInvalidArgument;
  if (q->points_.size() >= q->capacity_) return vst3::kResultFalse;
  *index = static_cast<int32_t>(q->points_.size());
  q->points_.push_back({sampleOffset, value});
  return vst3::kResultOk;
}

ParameterChanges::ParameterChanges(const std::vector<ParamPoint>& points, size_t queueCapacity,
                                   size_t pointCapacity) {
  static constexpr vst3::IParameterChangesVtbl kVtbl = {
      .queryInterface = Unknown<ParameterChanges, C>::queryInterface,
      .addRef = Unknown<ParameterChanges, C>::addRef,
      .release = Unknown<ParameterChanges, C>::release,
      .getParameterCount = &GetParameterCount,
      .getParameterData = &GetParameterData,
      .addParameterData = &AddParameterData,
  };
  face_ = {{&kVtbl}, this};
  queues_.reserve(queueCapacity);
  for (size_t i = 0; i < queueCapacity; ++i) {
    queues_.push_back(std::unique_ptr<ParamValueQueue>(new ParamValueQueue(pointCapacity)));
  }
  for (const ParamPoint& p : points) {
    int32_t index = 0;
    ParamValueQueue* q = Add(p.id, &index);
    if (q != nullptr && q->points_.size() < q->capacity_) {
      q->points_.push_back({p.sampleOffset, p.value});
    }
  }
}

ParamValueQueue* ParameterChanges::Find(vst3::ParamID id) {
  for (size_t i = 0; i < used_; ++i) {
    if (queues_[i]->id_ == id) return queues_[i].get();
  }
  return nullptr;
}

std::vector<ParamPoint> ParameterChanges::AllPoints() const {
  std::vector<ParamPoint> out;
  for (size_t i = 0; i < used_; ++i) {
    for (const auto& p : queues_[i]->points_)
      out.push_back({queues_[i]->id_, p.sampleOffset, p.value});
  }
  return out;
}

bool ParameterChanges::QueuesBalanced() const {
  for (const auto& q : queues_) {
    if (q->RefCount() != 1 || q->OverReleased()) return false;
  }
  return true;
}

void ParameterChanges::Clear() {
  for (size_t i = 0; i < used_; ++i) queues_[i]->points_.clear();
  used_ = 0;
}

vst3::tresult ParameterChanges::QueryInterfaceImpl(const uint8_t* iid, void** obj) {
  return QuerySingle(*this, face_, iid, obj);
}

ParamValueQueue* ParameterChanges::Add(vst3::ParamID id, int32_t* index) {
  for (size_t i = 0; i < used_; ++i) {
    if (queues_[i]->id_ == id) {
      *index = static_cast<int32_t>(i);
      return queues_[i].get();
    }
  }
  if (used_ >= queues_.size()) return nullptr;
  ParamValueQueue* q = queues_[used_].get();
  q->id_ = id;
  q->points_.clear();
  *index = static_cast<int32_t>(used_++);
  return q;
}

int32_t ParameterChanges::GetParameterCount(void* self) {
  return static_cast<int32_t>(OwnerOf<ParameterChanges, C>(self)->used_);
}

vst3::IParamValueQueue* ParameterChanges::GetParameterData(void* self, int32_t index) {
  auto* c = OwnerOf<ParameterChanges, C>(self);
  if (index < 0 || static_cast<size_t>(index) >= c->used_) return nullptr;
  return c->queues_[static_cast<size_t>(index)]->get();
}

vst3::IParamValueQueue* ParameterChanges::AddParameterData(void* self, const vst3::ParamID* id,
                                                           int32_t* index) {
  auto* c = OwnerOf<ParameterChanges, C>(self);
  if (id == nullptr || index == nullptr) return nullptr;
  ParamValueQueue* q = c->Add(*id, index);
  return q != nullptr ? q->get() : nullptr;
}

}  // namespace testhost

// The host's IParameterChanges with its IParamValueQueue objects: built from a
// list of points for input, or filled by the module for output. All storage is
// reserved up front, so a module adding changes inside process() does not make
// the host side allocate.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "support/host_object.h"
#include "vst3/processor.h"

namespace testhost {

struct ParamPoint {
  vst3::ParamID id;
  int32_t sampleOffset;
  double value;
};

class ParameterChanges;

class ParamValueQueue : public HostObject {
 public:
  vst3::IParamValueQueue* get() { return face_.get(); }
  vst3::ParamID Id() const { return id_; }
  struct Point {
    int32_t sampleOffset;
    double value;
  };
  const std::vector<Point>& Points() const { return points_; }

  vst3::tresult QueryInterfaceImpl(const uint8_t* iid, void** obj);

 private:
  friend class ParameterChanges;
  explicit ParamValueQueue(size_t pointCapacity);

  static vst3::ParamID GetParameterId(void* self);
  static int32_t GetPointCount(void* self);
  static vst3::tresult GetPoint(void* self, int32_t index, int32_t* sampleOffset,
                                vst3::ParamValue* value);
  static vst3::tresult AddPoint(void* self, int32_t sampleOffset, vst3::ParamValue value,
                                int32_t* index);

  Face<vst3::IParamValueQueue> face_;
  vst3::ParamID id_ = 0;
  std::vector<Point> points_;
  size_t capacity_;
};

class ParameterChanges : public HostObject {
 public:
  // Points with the same ID share one queue; queues keep the order in which
  // their IDs first appear and points keep the given order.
  explicit ParameterChanges(const std::vector<ParamPoint>& points = {}, size_t queueCapacity = 64,
                            size_t pointCapacity = 256);

  vst3::IParameterChanges* get() { return face_.get(); }

  size_t QueueCount() const { return used_; }
  ParamValueQueue& Queue(size_t index) { return *queues_[index]; }
  // The queue of id, or null.
  ParamValueQueue* Find(vst3::ParamID id);
  // Every point of every queue, queue by queue.
  std::vector<ParamPoint> AllPoints() const;
  // True when every queue (used or not) holds only its owner's reference and
  // none was over-released.
  bool QueuesBalanced() const;
  // Forgets all queues (for reusing an output list between blocks).
  void Clear();

  vst3::tresult QueryInterfaceImpl(const uint8_t* iid, void** obj);

 private:
  static int32_t GetParameterCount(void* self);
  static vst3::IParamValueQueue* GetParameterData(void* self, int32_t index);
  static vst3::IParamValueQueue* AddParameterData(void* self, const vst3::ParamID* id,
                                                  int32_t* index);
  ParamValueQueue* Add(vst3::ParamID id, int32_t* index);

  Face<vst3::IParameterChanges> face_;
  std::vector<std::unique_ptr<ParamValueQueue>> queues_;
  size_t used_ = 0;
};

}  // namespace testhost

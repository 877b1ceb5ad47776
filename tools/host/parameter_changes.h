// The host's side of sample-accurate parameter changes: an IParameterChanges
// with one IParamValueQueue per parameter, of fixed capacity so that filling
// it between blocks allocates nothing.
#pragma once

#include <array>

#include "vst3/vst3.h"

namespace quarrion::host {

class ParameterChanges {
 public:
  static constexpr int kMaxQueues = 64;
  static constexpr int kMaxPoints = 64;

  ParameterChanges();
  ParameterChanges(const ParameterChanges&) = delete;
  ParameterChanges& operator=(const ParameterChanges&) = delete;

  // Adds a point; false when the queue or the list is full.
  bool Add(vst3::ParamID id, int32_t sampleOffset, double value);
  void Clear() { used_ = 0; }
  int32_t count() const { return used_; }

  vst3::IParameterChanges* get() { return &self_.iface; }

 private:
  struct Point {
    int32_t offset;
    double value;
  };
  struct Queue {
    vst3::IParamValueQueue iface;  // first: the plug-in sees a pointer to it
    vst3::ParamID id;
    int32_t count;
    std::array<Point, kMaxPoints> points;
  };
  struct Self {
    vst3::IParameterChanges iface;
    ParameterChanges* owner;
  };

  Queue* addQueue(vst3::ParamID id, int32_t* index);

  static const vst3::IParameterChangesVtbl kChangesVtbl;
  static const vst3::IParamValueQueueVtbl kQueueVtbl;

  Self self_;
  std::array<Queue, kMaxQueues> queues_;
  int32_t used_ = 0;
};

}  // namespace quarrion::host

// EditorParameters: how a plug-in editor begins, performs and ends parameter
// edits. A performed edit takes the same path as the host's
// setParamNormalized and is then reported to the host's component handler;
// a format whose editor lives apart from the instance hands the edits to an
// EditorEditSink of its own instead.
#pragma once

#include <cstdint>

#include "framework/errors/error.h"

namespace tessel::plugin {

// Receives an editor's edits with the same contract as EditorParameters.
class EditorEditSink {
 public:
  virtual ~EditorEditSink() = default;
  virtual Error BeginEdit(uint32_t id) = 0;
  virtual Error PerformEdit(uint32_t id, double normalized) = 0;
  virtual Error EndEdit(uint32_t id) = 0;
};

class EditorParameters {
 public:
  EditorParameters() = default;
  // Edits of the instance under its registry handle. The editor may outlive
  // the instance (a host may release both from inside an edit); once the
  // instance is released the handle finds nothing and every edit fails.
  explicit EditorParameters(uintptr_t instance) : instance(instance) {}
  explicit EditorParameters(EditorEditSink* sink) : sink(sink) {}

  // ErrInvalidArgument for an unknown parameter or a released instance.
  Error BeginEdit(uint32_t id) const;
  // ErrInvalidArgument for an unknown parameter, a released instance or a
  // non-finite value; the value is clamped to 0..1, stored, and then sent as
  // performEdit.
  Error PerformEdit(uint32_t id, double normalized) const;
  Error EndEdit(uint32_t id) const;

  uintptr_t instance = 0;
  EditorEditSink* sink = nullptr;
};

}  // namespace tessel::plugin

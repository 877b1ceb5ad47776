// EditorParameters: how a plug-in editor begins, performs and ends parameter
// edits. A performed edit changes the parameter as the host's own edits of
// it do (the processor hears of it as a controller change) and is then
// reported to the host as the user's edit. Where the edits go belongs to the
// format that hosts the editor: it hands the editor an EditorEditSink.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/errors/error.h"

namespace tessel::plugin {

// Receives an editor's edits. Host UI thread.
class EditorEditSink {
 public:
  virtual ~EditorEditSink() = default;
  // ErrInvalidArgument for an unknown parameter (or an instance that is
  // gone); otherwise the host learns that a gesture on the parameter begins.
  virtual Error BeginEdit(uint32_t id) = 0;
  // `normalized` is finite and within 0..1. ErrInvalidArgument for an unknown
  // parameter (or an instance that is gone); otherwise the value is stored
  // and then reported to the host.
  virtual Error PerformEdit(uint32_t id, double normalized) = 0;
  // ErrInvalidArgument for an unknown parameter (or an instance that is
  // gone); otherwise the host learns that the gesture ends.
  virtual Error EndEdit(uint32_t id) = 0;
};

class EditorParameters {
 public:
  EditorParameters() = default;
  // Edits into a sink that outlives the editor.
  explicit EditorParameters(EditorEditSink* sink) : sink(sink) {}
  // Edits into a sink that the editor's copies keep alive. The editor may
  // outlive its instance (a host may release both from inside an edit): such
  // a sink refers to the instance weakly and fails every edit once it is gone.
  explicit EditorParameters(std::shared_ptr<EditorEditSink> owned)
      : owned(std::move(owned)), sink(this->owned.get()) {}

  // ErrInvalidArgument for an unknown parameter or a released instance, and
  // without a sink.
  Error BeginEdit(uint32_t id) const;
  // ErrInvalidArgument for an unknown parameter, a released instance or a
  // non-finite value, and without a sink; the value is clamped to 0..1,
  // stored, and then reported to the host.
  Error PerformEdit(uint32_t id, double normalized) const;
  Error EndEdit(uint32_t id) const;

  std::shared_ptr<EditorEditSink> owned;
  EditorEditSink* sink = nullptr;
};

}  // namespace tessel::plugin

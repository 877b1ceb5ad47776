// Processor capabilities around state persistence, used whenever the host
// saves or restores the instance's state.
#pragma once

#include "framework/errors/error.h"
#include "framework/state/io.h"

namespace tessel::plugin {

// A plug-in with a custom block inside the framework's state stream: it
// follows the parameter values and is framed with its length.
class StatefulProcessor {
 public:
  virtual ~StatefulProcessor() = default;
  // Main thread, while the audio thread may be processing.
  virtual Error SaveCustomState(state::Writer& w) = 0;
  // Main thread. `r` ends at the end of the block.
  virtual Error LoadCustomState(state::Reader& r) = 0;
};

// A plug-in that keeps editor state of its own, apart from the processor's
// state: a host whose format saves the two apart saves and restores this one
// through it.
class EditorStateProvider {
 public:
  virtual ~EditorStateProvider() = default;
  virtual Error LoadEditorState(state::Reader& r) = 0;
  virtual Error SaveEditorState(state::Writer& w) = 0;
};

}  // namespace tessel::plugin

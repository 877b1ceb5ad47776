// Processor capabilities around state persistence, probed at every state
// call (getState/setState of the component and the controller).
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

// A plug-in that keeps its own controller (editor) state, apart from the
// component state: IEditController getState/setState use it instead.
class EditorStateProvider {
 public:
  virtual ~EditorStateProvider() = default;
  virtual Error LoadEditorState(state::Reader& r) = 0;
  virtual Error SaveEditorState(state::Writer& w) = 0;
};

}  // namespace tessel::plugin

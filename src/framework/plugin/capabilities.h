// The optional capabilities of one processor, found with dynamic_cast once,
// when its instance is built. A processor's type never changes, so what the
// casts find holds for the instance's life; nothing casts again later, the
// audio thread included.
#pragma once

#include "framework/plugin/processor.h"
#include "framework/plugin/state_processor.h"

namespace tessel::plugin {

// Null where the processor lacks the capability. Each points into the
// processor and lives as long as it does.
struct Capabilities {
  StatefulProcessor* Stateful = nullptr;
  EditorStateProvider* EditorState = nullptr;
  AutomationParameterProcessor* Automation = nullptr;
  ControllerParameterProcessor* ControllerParameters = nullptr;
  LatencyChangeProcessor* LatencyChange = nullptr;
  ProcessingStateProcessor* ProcessingState = nullptr;
  TerminatingProcessor* Terminating = nullptr;
  MIDIControllerMapper* MIDIMapping = nullptr;
  OutputEventCapacityProvider* OutputEventCapacity = nullptr;
  FactoryProgramProvider* FactoryPrograms = nullptr;
  ProgramListChangeProcessor* ProgramListChange = nullptr;
  ParameterGroupProvider* ParameterGroups = nullptr;
  EditorProvider* Editor = nullptr;
  HostCallObserver* HostCalls = nullptr;
};

// What `processor` implements (nothing for null).
Capabilities FindCapabilities(Processor* processor);

}  // namespace tessel::plugin

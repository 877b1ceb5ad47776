/*
 * Asks a processor, one interface at a time, which optional capabilities it implements, and
 * gathers the answers as non-owning pointers.
 */
#include "framework/plugin/capabilities.h"

namespace tessel::plugin {

Capabilities FindCapabilities(Processor* p) {
  Capabilities c;
  if (p == nullptr) return c;
  // A pointer cast that fails gives null and does not throw, so each field stands on its own. A
  // capability added to the struct also needs a cast here, or it stays null for every processor.
  c.Stateful = dynamic_cast<StatefulProcessor*>(p);
  c.EditorState = dynamic_cast<EditorStateProvider*>(p);
  c.Automation = dynamic_cast<AutomationParameterProcessor*>(p);
  c.ControllerParameters = dynamic_cast<ControllerParameterProcessor*>(p);
  c.LatencyChange = dynamic_cast<LatencyChangeProcessor*>(p);
  c.ProcessingState = dynamic_cast<ProcessingStateProcessor*>(p);
  c.Terminating = dynamic_cast<TerminatingProcessor*>(p);
  c.MIDIMapping = dynamic_cast<MIDIControllerMapper*>(p);
  c.OutputEventCapacity = dynamic_cast<OutputEventCapacityProvider*>(p);
  c.FactoryPrograms = dynamic_cast<FactoryProgramProvider*>(p);
  c.ProgramListChange = dynamic_cast<ProgramListChangeProcessor*>(p);
  c.ParameterGroups = dynamic_cast<ParameterGroupProvider*>(p);
  c.Editor = dynamic_cast<EditorProvider*>(p);
  c.HostCalls = dynamic_cast<HostCallObserver*>(p);
  return c;
}

}  // namespace tessel::plugin

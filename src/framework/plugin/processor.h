// The processor contract: what every plug-in implements (Processor) and the
// optional capabilities the framework looks for with dynamic_cast.
//
// Capabilities are separate abstract interfaces, not subclasses of Processor,
// so that a plug-in can implement any mix of them without virtual
// inheritance; the framework cross-casts from the Processor it was given:
//
//   if (auto* t = dynamic_cast<TerminatingProcessor*>(processor)) ...
//
// It looks for them once, when an instance is built (capabilities.h), and
// uses each only at the moments named beside it. The moments are those of
// an instance's life, whichever format hosts it:
//
//   built            the host creates the instance
//   initialize       the host prepares it, before any processing setup
//   processing setup the host gives its sample rate and largest block
//                    (again whenever they change, while inactive)
//   activate         the host switches the instance on or off
//   processing       the host's audio thread starts or stops calling process
//   process          one block on the audio thread
//   terminate        the host is done with the instance
//
// Each format's room of the framework says which host calls these are.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/errors/error.h"

namespace tessel::process {
class Context;
}
namespace tessel::param {
class Registry;
}
namespace tessel::bus {
class Configuration;
}

namespace tessel::plugin {

struct EditorContext;
class EditorView;

// What every plug-in implements. The framework owns the processor (one per
// instance) and calls it on the host's main thread unless noted.
class Processor {
 public:
  virtual ~Processor() = default;

  // When the instance is initialized, with 48000 Hz and the current largest
  // block size, and again at every processing setup with the host's values.
  virtual Error Initialize(double sampleRate, int32_t maxBlockSize) = 0;
  // When the host activates (true) or deactivates (false) the instance.
  virtual Error SetActive(bool active) = 0;
  // Audio thread, once per block or sub-block; no allocation, no lock.
  virtual void ProcessAudio(process::Context& ctx) = 0;
  // The bus layout. Owned by the processor and alive as long as it is; null
  // means no buses. Asked when the instance is initialized, and while none
  // is stored yet.
  virtual bus::Configuration* GetBuses() = 0;
  // The parameter registry, owned by the processor (null: none).
  virtual param::Registry* GetParameters() = 0;
  // Reported to the host as unsigned 32-bit (a tail of -1 reads as
  // 0xFFFFFFFF: an infinite tail).
  virtual int32_t GetLatencySamples() = 0;
  virtual int32_t GetTailSamples() = 0;
};

// After each sample-accurate change applied during process (audio thread).
class AutomationParameterProcessor {
 public:
  virtual ~AutomationParameterProcessor() = default;
  virtual void AutomationParameterChanged(uint32_t id, double normalized) = 0;
};

// After a value was stored from outside the audio path: the host's edit of
// a parameter or the editor's PerformEdit (on whatever thread made it; must
// be thread-safe).
class ControllerParameterProcessor {
 public:
  virtual ~ControllerParameterProcessor() = default;
  virtual void ControllerParameterChanged(uint32_t id, double normalized) = 0;
};

// Handed a notifier once when the instance is built; calling it makes the
// host re-read the latency.
class LatencyChangeProcessor {
 public:
  virtual ~LatencyChangeProcessor() = default;
  virtual void SetLatencyChangeNotifier(std::function<void()> notify) = 0;
};

// When processing starts or stops, before the processing flag changes; an
// error leaves the flag as it was.
class ProcessingStateProcessor {
 public:
  virtual ~ProcessingStateProcessor() = default;
  virtual Error SetProcessing(bool processing) = 0;
};

// When the instance is terminated, and when it goes, until it has succeeded
// once.
class TerminatingProcessor {
 public:
  virtual ~TerminatingProcessor() = default;
  virtual Error Terminate() = 0;
};

// Its presence lets hosts map MIDI controllers to parameters. Returns the
// parameter mapped to the controller of an event input bus and channel, or
// nothing.
class MIDIControllerMapper {
 public:
  virtual ~MIDIControllerMapper() = default;
  virtual std::optional<uint32_t> MIDIControllerAssignment(int32_t busIndex, int16_t channel,
                                                           int16_t controller) = 0;
};

// At processing setup, when the buses include an event output: how many
// output events one block of maxBlockSize samples may need.
class OutputEventCapacityProvider {
 public:
  virtual ~OutputEventCapacityProvider() = default;
  virtual int32_t OutputEventCapacity(int32_t maxBlockSize) = 0;
};

// A plug-in's fixed list of factory programs.
struct FactoryProgramList {
  int32_t ID = 0;                  // the list's ID as hosts see it, >= 0
  std::string Name;                // not empty
  uint32_t ParameterID = 0;        // the program selector's ID
  std::vector<std::string> Names;  // one non-empty name per program
  int32_t DefaultIndex = 0;        // 0 <= DefaultIndex < Names.size()
};

// When the instance is built, to build the program list and the parameter
// that selects a program.
class FactoryProgramProvider {
 public:
  virtual ~FactoryProgramProvider() = default;
  virtual FactoryProgramList FactoryPrograms() = 0;
  virtual void ApplyFactoryProgram(int32_t index) = 0;
};

// A named group of parameters that hosts show together (Crossover,
// Compressor...). A parameter names its group in UnitID; 0 is the root,
// where ungrouped parameters and the factory program list belong.
struct ParameterGroup {
  int32_t ID = 0;  // > 0, unique
  std::string Name;  // not empty
};

// When the instance is built, to publish the groups to the host.
class ParameterGroupProvider {
 public:
  virtual ~ParameterGroupProvider() = default;
  virtual std::vector<ParameterGroup> ParameterGroups() = 0;
};

// A provider whose program names can change; it calls the notifier whenever
// they may have.
class ProgramListChangeProcessor : public FactoryProgramProvider {
 public:
  virtual void SetProgramListChangeNotifier(std::function<void()> changed) = 0;
};

// When the host asks for the instance's editor.
class EditorProvider {
 public:
  virtual ~EditorProvider() = default;
  virtual std::unique_ptr<EditorView> CreateEditor(const EditorContext& ctx) = 0;
};

// One traced host call. Method is a static text naming the call as the
// host's format spells it; unused Int slots and Float are 0.
struct HostCall {
  std::string_view Method;
  int64_t Int[3] = {0, 0, 0};
  double Float = 0;
};

// Found once when the instance is built; sees each traced host call before
// the operation runs. May be called on the audio thread (process).
class HostCallObserver {
 public:
  virtual ~HostCallObserver() = default;
  virtual void ObserveHostCall(const HostCall& call) = 0;
};

}  // namespace tessel::plugin

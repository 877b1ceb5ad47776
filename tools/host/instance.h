// One plug-in instance hosted as a DAW hosts it: createInstance(IComponent),
// initialize, the processor and controller interfaces, bus arrangements,
// processing setup, activation, blocks of 32-bit audio with parameter changes,
// and the teardown in reverse order.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/errors/error.h"
#include "host/module.h"
#include "host/parameter_changes.h"
#include "vst3/vst3.h"

namespace quarrion::host {

struct Bus {
  int32_t mediaType = 0;
  int32_t direction = 0;
  int32_t channelCount = 0;
  std::string name;
  int32_t busType = 0;
  uint32_t flags = 0;
};

struct Parameter {
  vst3::ParamID id = 0;
  std::string title;
  std::string shortTitle;
  std::string units;
  int32_t stepCount = 0;
  double defaultValue = 0;
  int32_t unitId = 0;
  int32_t flags = 0;
};

// "kResultOk", "kResultFalse" ... or "tresult <n>".
std::string ResultName(vst3::tresult r);

struct ProgramList {
  int32_t id = 0;
  std::string name;
  std::vector<std::string> names;
};

class Instance {
 public:
  // Creates and initializes an instance of `cls`; the module must outlive it.
  static tessel::Result<std::unique_ptr<Instance>> Create(Module& module, const ClassInfo& cls);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  const std::vector<Bus>& buses() const { return buses_; }
  const std::vector<Parameter>& parameters() const { return parameters_; }
  // The first program list of the instance's units, if it offers one.
  const std::optional<ProgramList>& programs() const { return programs_; }

  // The parameter with this ID (digits) or, ignoring case, this title or
  // short title; null when none matches.
  const Parameter* Find(std::string_view idOrTitle) const;
  const Parameter* FindID(vst3::ParamID id) const;
  // The parameter flagged as program change, null when there is none.
  const Parameter* ProgramSelector() const;

  // The plug-in's own text conversions.
  std::string Display(vst3::ParamID id, double normalized) const;
  tessel::Result<double> Parse(const Parameter& p, std::string_view text) const;
  double Normalized(vst3::ParamID id) const;
  double Plain(vst3::ParamID id, double normalized) const;

  // Sets a value through the edit controller, as a host's generic editor does.
  tessel::Result<void> SetNormalized(vst3::ParamID id, double normalized);
  // Selects a program of the program list by name (exact, else ignoring case)
  // through the program-selector parameter.
  tessel::Result<void> SelectProgram(std::string_view name);

  // Stereo main buses, setupProcessing, setActive(1), setProcessing(1).
  tessel::Result<void> Start(double sampleRate, int32_t maxBlock);
  // One block of n <= maxBlock frames of two channels; `changes` may be null.
  tessel::Result<void> Process(const float* const in[2], float* const out[2], int32_t n,
                               ParameterChanges* changes);
  // setProcessing(0), setActive(0); also done by the destructor.
  void Stop();

  uint32_t latency() const;

  // The instance's edit controller; the instance keeps the reference.
  vst3::IEditController* controller() const { return controller_; }

 private:
  Instance() = default;

  std::string where_;
  vst3::IComponent* component_ = nullptr;
  vst3::IAudioProcessor* processor_ = nullptr;
  vst3::IEditController* controller_ = nullptr;
  vst3::IUnitInfo* units_ = nullptr;
  bool initialized_ = false;
  bool handlerSet_ = false;
  bool active_ = false;
  bool processing_ = false;

  std::vector<Bus> buses_;
  std::vector<Parameter> parameters_;
  std::optional<ProgramList> programs_;

  // Processing: buffers of every audio bus, the first of each direction
  // carrying the host's audio, the others silence.
  int32_t maxBlock_ = 0;
  double sampleRate_ = 0;
  int64_t position_ = 0;
  std::vector<std::vector<float>> scratch_;
  std::vector<std::vector<float*>> channelPointers_;
  std::vector<vst3::AudioBusBuffers> inputs_;
  std::vector<vst3::AudioBusBuffers> outputs_;
  ParameterChanges outputChanges_;
  vst3::ProcessContext context_{};
};

}  // namespace quarrion::host

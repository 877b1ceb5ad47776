// One plug-in instance as the framework sees it: the `Component` interface
// that the entry points call, and `componentImpl`, its implementation around
// the plug-in's Processor.
//
// componentImpl's operations are spread over files by area:
//   component.cpp            construction, lifecycle, buses, processing setup
//   component_audio.cpp      Process (the audio-processing bridge)
//   component_controller.cpp the edit-controller operations
//   component_state.cpp      component state save and load
//   component_view.cpp       CreateView
//
// The moments of a plug-in's life that the Processor contract names, as a
// VST 3 host reaches them:
//
//   built             IPluginFactory::createInstance
//   initialize        IComponent::initialize (at 48000 Hz until the first
//                     processing setup)
//   processing setup  IAudioProcessor::setupProcessing
//   activate          IComponent::setActive
//   processing        IAudioProcessor::setProcessing
//   process           IAudioProcessor::process
//   terminate         IComponent::terminate, and the instance's final release
//   state             IComponent::getState/setState and the controller's
//                     setComponentState; a processor's own editor state
//                     (EditorStateProvider) is the controller's getState/setState
//   a host's edit     IEditController::setParamNormalized
//   the editor        IEditController::createView("editor"), then IPlugView
//   parameter groups  IUnitInfo's units under the root unit, with the factory
//                     program list at the root
//
// Traced host calls (HostCall::Method) read "Interface.method", for example
// "IAudioProcessor.setupProcessing".
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/errors/error.h"
#include "framework/plugin/capabilities.h"
#include "framework/plugin/editor.h"
#include "framework/plugin/host_call_observer.h"
#include "framework/plugin/processor.h"
#include "framework/vst3/records.h"

namespace vst3 {
struct FUnknown;
struct ProcessData;
struct IComponentHandler;
}  // namespace vst3

namespace tessel::process {
class Context;
}

namespace tessel::plugin {

class componentWrapper;
class factoryPrograms;

// The framework face of one instance. Each operation reports failure as an
// error; the entry points map errors to kResultFalse. Host main thread unless
// noted.
class Component {
 public:
  virtual ~Component() = default;

  // IComponent / IPluginBase
  virtual Error Initialize(vst3::FUnknown* context) = 0;
  virtual Error Terminate() = 0;
  virtual std::array<uint8_t, 16> GetControllerClassID() = 0;
  virtual Error SetIOMode(int32_t mode) = 0;
  virtual int32_t GetBusCount(int32_t mediaType, int32_t direction) = 0;
  virtual Result<BusInfo> GetBusInfo(int32_t mediaType, int32_t direction, int32_t index) = 0;
  virtual Result<RoutingInfo> GetRoutingInfo(const RoutingInfo& in) = 0;
  virtual Error ActivateBus(int32_t mediaType, int32_t direction, int32_t index, bool state) = 0;
  virtual Error SetActive(bool state) = 0;
  virtual Error SetState(std::span<const uint8_t> state) = 0;
  virtual Result<std::vector<uint8_t>> GetState() = 0;

  // IAudioProcessor
  virtual Error SetBusArrangements(std::span<const uint64_t> inputs,
                                   std::span<const uint64_t> outputs) = 0;
  virtual Result<uint64_t> GetBusArrangement(int32_t direction, int32_t index) = 0;
  virtual Error CanProcessSampleSize(int32_t symbolicSampleSize) = 0;
  virtual int32_t GetLatencySamples() = 0;
  // setup null -> error "setup processing: nil process setup".
  virtual Error SetupProcessing(const ProcessSetup* setup) = 0;
  virtual Error SetProcessing(bool state) = 0;
  // Audio thread, while processing.
  virtual Error Process(vst3::ProcessData* data) = 0;
  virtual int32_t GetTailSamples() = 0;

  // IEditController
  virtual Error SetComponentState(std::span<const uint8_t> state) = 0;
  virtual int32_t GetParameterCount() = 0;
  virtual Result<ParameterInfo> GetParameterInfo(int32_t index) = 0;
  virtual Result<std::string> GetParamStringByValue(uint32_t id, double normalized) = 0;
  virtual Result<double> GetParamValueByString(uint32_t id, std::string_view text) = 0;
  virtual double NormalizedParamToPlain(uint32_t id, double normalized) = 0;
  virtual double PlainParamToNormalized(uint32_t id, double plain) = 0;
  virtual double GetParamNormalized(uint32_t id) = 0;
  virtual Error SetParamNormalized(uint32_t id, double value) = 0;
  virtual Error SetComponentHandler(vst3::IComponentHandler* handler) = 0;
  // The editor for the view type `name` ("editor"), or null.
  virtual std::unique_ptr<EditorView> CreateView(std::string_view name,
                                                 const EditorContext& ctx) = 0;
};

// The largest block a host may announce in setupProcessing (about 22
// seconds at 48 kHz); hosts use a few thousand samples.
inline constexpr int32_t kMaxSetupBlockSize = 1 << 20;

class componentImpl final : public Component {
 public:
  // Wraps the processor (owned from now on); publishes an initial block
  // context sized for 8192 samples.
  explicit componentImpl(std::unique_ptr<Processor> processor);
  ~componentImpl() override;
  componentImpl(const componentImpl&) = delete;
  componentImpl& operator=(const componentImpl&) = delete;

  Error Initialize(vst3::FUnknown* context) override;
  Error Terminate() override;
  std::array<uint8_t, 16> GetControllerClassID() override;
  Error SetIOMode(int32_t mode) override;
  int32_t GetBusCount(int32_t mediaType, int32_t direction) override;
  Result<BusInfo> GetBusInfo(int32_t mediaType, int32_t direction, int32_t index) override;
  Result<RoutingInfo> GetRoutingInfo(const RoutingInfo& in) override;
  Error ActivateBus(int32_t mediaType, int32_t direction, int32_t index, bool state) override;
  Error SetActive(bool state) override;
  Error SetState(std::span<const uint8_t> state) override;
  Result<std::vector<uint8_t>> GetState() override;

  Error SetBusArrangements(std::span<const uint64_t> inputs,
                           std::span<const uint64_t> outputs) override;
  Result<uint64_t> GetBusArrangement(int32_t direction, int32_t index) override;
  Error CanProcessSampleSize(int32_t symbolicSampleSize) override;
  int32_t GetLatencySamples() override;
  Error SetupProcessing(const ProcessSetup* setup) override;
  Error SetProcessing(bool state) override;
  Error Process(vst3::ProcessData* data) override;
  int32_t GetTailSamples() override;

  Error SetComponentState(std::span<const uint8_t> state) override;
  int32_t GetParameterCount() override;
  Result<ParameterInfo> GetParameterInfo(int32_t index) override;
  Result<std::string> GetParamStringByValue(uint32_t id, double normalized) override;
  Result<double> GetParamValueByString(uint32_t id, std::string_view text) override;
  double NormalizedParamToPlain(uint32_t id, double normalized) override;
  double PlainParamToNormalized(uint32_t id, double plain) override;
  double GetParamNormalized(uint32_t id) override;
  Error SetParamNormalized(uint32_t id, double value) override;
  Error SetComponentHandler(vst3::IComponentHandler* handler) override;
  std::unique_ptr<EditorView> CreateView(std::string_view name, const EditorContext& ctx) override;

  Processor* processor() const { return processor_.get(); }
  // The processor's capabilities, found when the instance was built.
  const Capabilities& capabilities() const { return caps_; }
  HostCallObserver* hostCallObserver() const { return hostCallObserver_; }
  componentWrapper* wrapper() const { return wrapper_; }
  void setWrapper(componentWrapper* w) { wrapper_ = w; }
  // The factory program list, or null.
  factoryPrograms* programs() const { return programs_.get(); }
  void setPrograms(std::shared_ptr<factoryPrograms> p) { programs_ = std::move(p); }
  // The processor's parameter groups, fixed at creation.
  const std::vector<ParameterGroup>& groups() const { return groups_; }
  void setGroups(std::vector<ParameterGroup> g) { groups_ = std::move(g); }

  // The block context process uses; null until one is published. Audio
  // thread: load once per block.
  process::Context* context() const { return processCtx_.load(); }
  double sampleRate() const;
  bool processing() const { return processing_.load(); }
  int32_t maxBlockSize() const { return maxBlockSize_; }

  // The calling thread is inside this instance's process (a host calling
  // back into the instance from there).
  bool insideProcess() const;
  // The calling thread processes this instance: inside process, or the
  // thread of the last process call (between blocks). Such a thread never
  // waits for another one.
  bool onAudioThread() const;
  // restartComponent(flags) to the host, which wants it on its UI thread.
  // From a call of the edit controller (a UI-thread call) it is made at
  // once, unless the host made that call on the audio thread; then, and
  // from calls that may come on any thread (setProcessing), it is posted
  // and sent by the next UI-thread call of the instance (runPosted).
  void restart(int32_t flags);
  void postRestart(int32_t flags) { postedRestarts_.fetch_or(flags); }
  // Sends the posted restarts. UI-thread calls make it: the controller's
  // getParamNormalized and setParamNormalized, setActive and the editor's
  // timer. On the audio thread it does nothing.
  void runPosted();

 private:
  // busConfig_, or the processor's buses while none is stored.
  bus::Configuration* buses();
  Result<uint64_t> busArrangement(int32_t direction, int32_t index);
  // Under mu_: publishes ctx and frees the context it replaces as soon as
  // no process call can hold it.
  void publish(std::unique_ptr<process::Context> ctx);
  void freeRetired();

  std::unique_ptr<Processor> processor_;
  // Capabilities of the processor, found once at construction so that
  // nothing looks them up again (the audio thread included).
  Capabilities caps_;
  HostCallObserver* hostCallObserver_ = nullptr;
  AutomationParameterProcessor* automation_ = nullptr;
  std::shared_ptr<factoryPrograms> programs_;
  std::vector<ParameterGroup> groups_;
  // The published block context. The component owns it (ownedCtx_) and the
  // one it replaced (retiredCtx_) while a process call may still hold that;
  // the audio thread only ever sees the raw pointer.
  std::atomic<process::Context*> processCtx_{nullptr};
  std::unique_ptr<process::Context> ownedCtx_;
  std::unique_ptr<process::Context> retiredCtx_;
  bus::Configuration* busConfig_ = nullptr;
  std::atomic<uint64_t> sampleRateBits_{0};
  std::atomic<bool> processing_{false};
  // Process calls under way (entered, not yet returned).
  std::atomic<int32_t> inProcess_{0};
  // The thread inside process (0: none) and the thread of the last process
  // call, as pthread_self() values.
  std::atomic<uintptr_t> processThread_{0};
  std::atomic<uintptr_t> audioThread_{0};
  // restartComponent flags posted by the audio thread for the UI thread.
  std::atomic<int32_t> postedRestarts_{0};
  int32_t maxBlockSize_ = 8192;
  bool active_ = false;
  bool terminated_ = false;
  std::mutex mu_;  // setup, activation, termination
  componentWrapper* wrapper_ = nullptr;
};

}  // namespace tessel::plugin

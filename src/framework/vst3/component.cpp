// componentImpl: construction, lifecycle, buses, arrangements and the
// processing setup.
#include "framework/vst3/component.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <mutex>
#include <string>
#include <utility>

#include "framework/bus/bus.h"
#include "framework/process/context.h"
#include "framework/vst3/backoff.h"
#include "framework/vst3/programs.h"
#include "framework/vst3/this_thread.h"
#include "framework/vst3/wrapper.h"
#include "vst3/controller.h"

namespace tessel::plugin {

namespace {

constexpr double kInitialSampleRate = 48000;
constexpr int32_t kSample32 = 0;
// How long setProcessing(false) waits for a process call under way: far
// longer than any block takes.
constexpr std::chrono::milliseconds kProcessingStopWait{200};

// The speaker arrangement of an audio bus with n channels.
uint64_t arrangementFor(int32_t n) {
  switch (n) {
    case 1:
      return 0x80000;  // M
    case 2:
      return 3;  // L R
    case 4:
      return 51;  // L R Ls Rs
    case 5:
      return 55;  // L R C Ls Rs
    case 6:
      return 63;  // L R C Lfe Ls Rs
    case 7:
      return 1591;  // L R C Ls Rs Sl Sr
    case 8:
      return 1599;  // L R C Lfe Ls Rs Sl Sr
    default:
      if (n <= 0) return 0;
      if (n >= 64) return ~uint64_t{0};
      return (uint64_t{1} << n) - 1;
  }
}

}  // namespace

componentImpl::componentImpl(std::unique_ptr<Processor> processor)
    : processor_(std::move(processor)), caps_(FindCapabilities(processor_.get())) {
  hostCallObserver_ = caps_.HostCalls;
  automation_ = caps_.Automation;
  process::ContextSpec spec;
  spec.maxBlockSize = maxBlockSize_;
  spec.params = processor_ ? processor_->GetParameters() : nullptr;
  publish(process::NewContext(spec));
}

componentImpl::~componentImpl() = default;

double componentImpl::sampleRate() const { return std::bit_cast<double>(sampleRateBits_.load()); }

void componentImpl::publish(std::unique_ptr<process::Context> ctx) {
  processCtx_.store(ctx.get());
  retiredCtx_ = std::exchange(ownedCtx_, std::move(ctx));
  freeRetired();
}

void componentImpl::freeRetired() {
  // Hosts do not overlap process with setupProcessing, but a process call
  // that loaded the previous context just before the swap keeps using it.
  // Once no call is under way, none can: a call counts itself before it
  // loads the context, so one that begins after the swap loads the new
  // one. Until then the previous one stays (setActive looks again), and
  // nothing is ever freed on the audio thread.
  if (retiredCtx_ && inProcess_.load() == 0) retiredCtx_.reset();
}

bus::Configuration* componentImpl::buses() {
  if (busConfig_ != nullptr) return busConfig_;
  return processor_ ? processor_->GetBuses() : nullptr;
}

Error componentImpl::Initialize(vst3::FUnknown*) {
  traceHostCall(hostCallObserver_, "IComponent.initialize");
  std::lock_guard lock(mu_);
  if (Error err = processor_->Initialize(kInitialSampleRate, maxBlockSize_)) return err;
  busConfig_ = processor_->GetBuses();
  return Error();
}

Error componentImpl::Terminate() {
  traceHostCall(hostCallObserver_, "IComponent.terminate");
  TerminatingProcessor* t = caps_.Terminating;
  if (t == nullptr) return Error();
  std::lock_guard lock(mu_);
  if (terminated_) return Error();
  // A failure leaves terminated_ unset so that the next terminate (or the
  // final release) asks again.
  if (Error err = t->Terminate()) return err;
  terminated_ = true;
  return Error();
}

std::array<uint8_t, 16> componentImpl::GetControllerClassID() {
  traceHostCall(hostCallObserver_, "IComponent.getControllerClassId");
  return {};
}

Error componentImpl::SetIOMode(int32_t mode) {
  traceHostCall(hostCallObserver_, "IComponent.setIoMode", mode);
  return Error();
}

int32_t componentImpl::GetBusCount(int32_t mediaType, int32_t direction) {
  traceHostCall(hostCallObserver_, "IComponent.getBusCount", mediaType, direction);
  const bus::Configuration* config = buses();
  return config != nullptr ? config->Count(mediaType, direction) : 0;
}

Result<BusInfo> componentImpl::GetBusInfo(int32_t mediaType, int32_t direction, int32_t index) {
  traceHostCall(hostCallObserver_, "IComponent.getBusInfo", mediaType, direction, index);
  const bus::Configuration* config = buses();
  if (config == nullptr) return Fail(bus::ErrBusNotFound());
  std::optional<bus::Info> b = config->GetBusInfo(mediaType, direction, index);
  if (!b) return Fail(bus::ErrBusNotFound());
  BusInfo info;
  info.MediaType = b->MediaType;
  info.Direction = b->Direction;
  info.ChannelCount = b->ChannelCount;
  info.Name = b->Name;
  info.BusType = b->BusType;
  info.Flags = b->DefaultActive() ? 1 : 0;
  return info;
}

Result<RoutingInfo> componentImpl::GetRoutingInfo(const RoutingInfo&) {
  return Fail(ErrNotImplemented());
}

Error componentImpl::ActivateBus(int32_t mediaType, int32_t direction, int32_t index, bool state) {
  traceHostCall(hostCallObserver_, "IComponent.activateBus", mediaType, direction, index,
                state ? 1 : 0);
  // Before initialize there is no stored configuration to change.
  if (busConfig_ == nullptr) return bus::ErrBusNotFound();
  return busConfig_->SetBusActive(mediaType, direction, index, state);
}

Error componentImpl::SetActive(bool state) {
  traceHostCall(hostCallObserver_, "IComponent.setActive", state ? 1 : 0);
  runPosted();
  std::lock_guard lock(mu_);
  active_ = state;
  freeRetired();
  if (!state) {
    if (process::Context* ctx = processCtx_.load()) {
      ctx->changeCount = 0;
      ctx->coalescedCount = 0;
      ctx->droppedCount = 0;
      ctx->droppedEventCount = 0;
      ctx->eventBuffer->ClearAll();
    }
  }
  return processor_->SetActive(state);
}

Result<uint64_t> componentImpl::busArrangement(int32_t direction, int32_t index) {
  const bus::Configuration* config = buses();
  if (config == nullptr) return Fail(bus::ErrBusNotFound());
  std::optional<bus::Info> b = config->GetBusInfo(bus::MediaTypeAudio, direction, index);
  if (!b) return Fail(bus::ErrBusNotFound());
  return arrangementFor(b->ChannelCount);
}

Error componentImpl::SetBusArrangements(std::span<const uint64_t> inputs,
                                        std::span<const uint64_t> outputs) {
  traceHostCall(hostCallObserver_, "IAudioProcessor.setBusArrangements",
                static_cast<int64_t>(inputs.size()), static_cast<int64_t>(outputs.size()));
  // Only the declared layout is accepted; nothing is ever changed.
  const bus::Configuration* config = buses();
  const struct {
    int32_t direction;
    std::span<const uint64_t> wanted;
  } sides[] = {{bus::DirectionInput, inputs}, {bus::DirectionOutput, outputs}};
  for (const auto& side : sides) {
    int32_t count = config != nullptr ? config->Count(bus::MediaTypeAudio, side.direction) : 0;
    if (static_cast<size_t>(count) != side.wanted.size()) return ErrInvalidArgument();
    for (int32_t i = 0; i < count; ++i) {
      Result<uint64_t> have = busArrangement(side.direction, i);
      if (!have || *have != side.wanted[static_cast<size_t>(i)]) return ErrInvalidArgument();
    }
  }
  return Error();
}

Result<uint64_t> componentImpl::GetBusArrangement(int32_t direction, int32_t index) {
  traceHostCall(hostCallObserver_, "IAudioProcessor.getBusArrangement", direction, index);
  return busArrangement(direction, index);
}

Error componentImpl::CanProcessSampleSize(int32_t symbolicSampleSize) {
  traceHostCall(hostCallObserver_, "IAudioProcessor.canProcessSampleSize", symbolicSampleSize);
  if (symbolicSampleSize == kSample32) return Error();
  return ErrNotImplemented();
}

int32_t componentImpl::GetLatencySamples() {
  traceHostCall(hostCallObserver_, "IAudioProcessor.getLatencySamples");
  return processor_->GetLatencySamples();
}

int32_t componentImpl::GetTailSamples() {
  traceHostCall(hostCallObserver_, "IAudioProcessor.getTailSamples");
  return processor_->GetTailSamples();
}

Error componentImpl::SetupProcessing(const ProcessSetup* setup) {
  if (setup == nullptr) return Error::New("setup processing: nil process setup");
  traceHostCall(hostCallObserver_, "IAudioProcessor.setupProcessing", setup->MaxSamplesPerBlock,
                setup->ProcessMode, setup->SymbolicSampleSize, setup->SampleRate);
  // The context's scratch buffers are sized by the block, and filled, so a
  // host announcing blocks of billions of samples would take the process
  // down with it. Such a setup is refused and changes nothing.
  if (setup->MaxSamplesPerBlock > kMaxSetupBlockSize) {
    return Error::New("setup processing: maximum block size " +
                      std::to_string(setup->MaxSamplesPerBlock) + " exceeds " +
                      std::to_string(kMaxSetupBlockSize));
  }
  std::lock_guard lock(mu_);
  sampleRateBits_.store(std::bit_cast<uint64_t>(setup->SampleRate));
  if (setup->MaxSamplesPerBlock > 0) maxBlockSize_ = setup->MaxSamplesPerBlock;
  if (Error err = processor_->Initialize(setup->SampleRate, maxBlockSize_)) {
    return Wrap("setup processing: initialize processor", err);
  }
  if (busConfig_ == nullptr) busConfig_ = processor_->GetBuses();

  process::ContextSpec spec;
  spec.maxBlockSize = std::max(maxBlockSize_, 0);
  spec.params = processor_->GetParameters();
  // Channel and bus views for every declared bus; notes the processor
  // emits go out through the first event output bus.
  process::SetBusLayout(spec, busConfig_);
  if (spec.noteOutputBus) {
    size_t capacity = midi::defaultQueueCapacity;
    if (OutputEventCapacityProvider* p = caps_.OutputEventCapacity) {
      int32_t wanted = p->OutputEventCapacity(maxBlockSize_);
      if (wanted > 0) capacity = std::max(capacity, static_cast<size_t>(wanted));
    }
    spec.outputEventCapacity = capacity;
  }
  publish(process::NewContext(spec));
  return Error();
}

Error componentImpl::SetProcessing(bool state) {
  traceHostCall(hostCallObserver_, "IAudioProcessor.setProcessing", state ? 1 : 0);
  if (ProcessingStateProcessor* p = caps_.ProcessingState) {
    if (Error err = p->SetProcessing(state)) return err;
  }
  // A program chosen from the controller is deferred to the audio thread
  // only while processing runs: the running bit is up before processing
  // starts and down only after it has stopped.
  if (state && programs_) setProgramsRunning(*programs_, true);
  processing_.store(state);
  if (!state && programs_) {
    setProgramsRunning(*programs_, false);
    // From a host callback inside process the block under way is this
    // thread's own: what was left stays for the next block (or the next
    // choice) rather than switching in the middle of it.
    if (insideProcess()) return Error();
    // What was left for the next block is switched now, once a process call
    // that saw processing on has returned, so that edits from here on
    // belong to the program chosen. The wait sleeps (a caller of higher
    // priority on the audio thread's processor lets it finish) and is
    // bounded: a host whose process call hangs does not hang this one too;
    // the switch is exclusive all the same. On the audio thread, between
    // blocks, nothing is under way and nothing waits.
    const bool audio = onAudioThread();
    if (!audio) waitUntil([this] { return inProcess_.load() == 0; }, kProcessingStopWait);
    // The host wants to hear of it on its UI thread, which this one need
    // not be.
    if (programs_->applyLeftOver(!audio)) postRestart(vst3::kParamValuesChanged);
  }
  return Error();
}

bool componentImpl::insideProcess() const {
  return inProcess_.load() != 0 && processThread_.load() == thisThread();
}

bool componentImpl::onAudioThread() const {
  return insideProcess() || audioThread_.load() == thisThread();
}

void componentImpl::restart(int32_t flags) {
  if (onAudioThread()) {
    postRestart(flags);
    return;
  }
  runPosted();
  if (wrapper_ != nullptr) wrapper_->notifyRestart(flags);
}

void componentImpl::runPosted() {
  if (postedRestarts_.load() == 0 || onAudioThread()) return;
  const int32_t flags = postedRestarts_.exchange(0);
  if (flags != 0 && wrapper_ != nullptr) wrapper_->notifyRestart(flags);
}

Error componentImpl::SetComponentHandler(vst3::IComponentHandler* handler) {
  traceHostCall(hostCallObserver_, "IEditController.setComponentHandler",
                handler != nullptr ? 1 : 0);
  if (wrapper_ == nullptr) return ErrNotImplemented();
  wrapper_->setComponentHandler(handler);
  return Error();
}

}  // namespace tessel::plugin

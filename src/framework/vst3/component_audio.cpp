// componentImpl::Process: the audio-processing bridge. Audio thread, one
// call at a time; takes no lock of the instance and allocates nothing in the
// steady state (the block context was built by setupProcessing).
#include <bit>

#include "framework/plugin/host_call_observer.h"
#include "framework/process/context.h"
#include "framework/vst3/block.h"
#include "framework/vst3/component.h"
#include "framework/vst3/programs.h"
#include "framework/vst3/this_thread.h"

namespace tessel::plugin {

namespace {

const Error& errNilProcessData() {
  static const Error& e = *new Error(Error::Sentinel("process: nil process data"));
  return e;
}

const Error& errNoProcessConfig() {
  static const Error& e = *new Error(Error::Sentinel("process: processing not set up"));
  return e;
}

// Built when the module loads, so that the audio thread never allocates
// them.
[[maybe_unused]] const bool errorsBuilt = (errNilProcessData(), errNoProcessConfig(), true);

// The processor as the bridge sees it during one block.
class processorClient final : public process::BlockClient {
 public:
  processorClient(Processor& processor, AutomationParameterProcessor* automation,
                  HostCallObserver* observer)
      : processor_(processor), automation_(automation), observer_(observer) {}

  void ProcessAudio(process::Context& ctx) override { processor_.ProcessAudio(ctx); }
  void AutomationParameterChanged(uint32_t id, double normalized) override {
    if (automation_ != nullptr) automation_->AutomationParameterChanged(id, normalized);
  }
  void TraceParameterChange(const process::ParameterChange& c) override {
    traceHostCall(observer_, "IAudioProcessor.process.parameter", c.ParamID, c.SampleOffset, 0,
                  c.Value);
  }

 private:
  Processor& processor_;
  AutomationParameterProcessor* automation_;
  HostCallObserver* observer_;
};

}  // namespace

Error componentImpl::Process(vst3::ProcessData* data) {
  if (data == nullptr) return errNilProcessData();
  // Counted before processing_ is read: setProcessing(false) stores the flag
  // and then waits until no call that may have seen it on is under way.
  inProcess_.fetch_add(1);
  const uintptr_t self = thisThread();
  if (audioThread_.load() != self) audioThread_.store(self);
  struct leave {
    std::atomic<int32_t>& n;
    std::atomic<uintptr_t>& thread;
    uintptr_t outer;
    ~leave() {
      thread.store(outer);
      n.fetch_sub(1);
    }
  } left{inProcess_, processThread_, processThread_.exchange(self)};
  if (!processing_.load()) return Error();
  process::Context* ctx = processCtx_.load();
  if (ctx == nullptr) return errNoProcessConfig();
  traceHostCall(hostCallObserver_, "IAudioProcessor.process", data->numSamples, data->numInputs,
                data->numOutputs);
  processorClient client(*processor_, automation_, hostCallObserver_);
  return process::ProcessBlock(*ctx, *data, std::bit_cast<double>(sampleRateBits_.load()), client,
                               programs_.get());
}

}  // namespace tessel::plugin

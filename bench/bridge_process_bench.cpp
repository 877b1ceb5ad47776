// Overhead of the audio-processing bridge itself: one 256-sample process
// call through the framework entry point with a processor that does nothing
// but touch its output, with no parameter changes and with one change of
// each of 11 parameters at 11 different offsets (12 sub-blocks).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/bus/bus.h"
#include "framework/param/builder.h"
#include "framework/param/registry.h"
#include "framework/process/context.h"
#include "framework/vst3/component.h"
#include "framework/vst3/entry_points.h"
#include "framework/vst3/host_doubles_test.h"
#include "framework/vst3/registry.h"
#include "framework/vst3/wrapper.h"

namespace {

using namespace tessel;

// Frames per process call, used both for the announced maximum and for each call, so every call
// runs at the full size set up.
constexpr int32_t kBlock = 256;
constexpr int kParameters = 11;

// Stands in for a real plug-in: the lifecycle calls succeed without work, and latency and tail are
// zero, so nearly all measured time belongs to the bridge.
class TrivialProcessor : public plugin::Processor, public plugin::AutomationParameterProcessor {
 public:
  TrivialProcessor() : buses_(bus::Stereo()) {
    // Ids 0 to 10, named "P0" to "P10". BM_ProcessElevenChanges addresses its queues by these same
    // ids, so both loops must keep running to kParameters.
    for (uint32_t id = 0; id < kParameters; ++id)
      (void)params_.Add(
          param::New(id, std::string("P").append(std::to_string(id))).TryBuild().param);
  }
  Error Initialize(double, int32_t) override { return Error(); }
  Error SetActive(bool) override { return Error(); }
  void ProcessAudio(process::Context& ctx) override {
    for (const process::Samples& out : ctx.Output) {
      // Writing index 0 of an empty channel would be out of range, hence the check.
      if (!out.empty()) out[0] = 0;
    }
    benchmark::DoNotOptimize(ctx.NumSamples());
  }
  bus::Configuration* GetBuses() override { return &buses_; }
  param::Registry* GetParameters() override { return &params_; }
  int32_t GetLatencySamples() override { return 0; }
  int32_t GetTailSamples() override { return 0; }
  void AutomationParameterChanged(uint32_t id, double v) override {
    benchmark::DoNotOptimize(id);
    benchmark::DoNotOptimize(v);
  }

 private:
  bus::Configuration buses_;
  param::Registry params_;
};

struct Instance {
  Instance() {
    auto component = std::make_unique<plugin::componentImpl>(std::make_unique<TrivialProcessor>());
    // Taken before the move below, which leaves `component` null; the rest of the constructor
    // still needs the object.
    plugin::componentImpl* impl = component.get();
    auto wrapper = std::make_shared<plugin::componentWrapper>(std::move(component));
    impl->setWrapper(wrapper.get());
    handle = plugin::registerComponent(wrapper);
    (void)impl->Initialize(nullptr);
    // Block size and rate are set while the component is inactive; activation and then processing
    // follow, the order VST3 prescribes.
    plugin::ProcessSetup setup;
    setup.MaxSamplesPerBlock = kBlock;
    setup.SampleRate = 48000;
    (void)impl->SetupProcessing(&setup);
    (void)impl->SetActive(true);
    (void)impl->SetProcessing(true);

    // Sizes the buffers before their addresses are taken below. Resizing one later, or copying an
    // Instance, would leave the channel pointers aimed at the wrong memory.
    for (auto* ch : {&inL, &inR, &outL, &outR}) ch->assign(kBlock, 0.25f);
    inPtrs = {inL.data(), inR.data()};
    outPtrs = {outL.data(), outR.data()};
    inBus.numChannels = outBus.numChannels = 2;
    inBus.channelBuffers32 = inPtrs.data();
    outBus.channelBuffers32 = outPtrs.data();
    data.symbolicSampleSize = vst3::kSample32;
    data.numSamples = kBlock;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
  }
  ~Instance() { (void)plugin::unregisterComponent(handle); }

  plugin::Handle handle = 0;
  std::vector<float> inL, inR, outL, outR;
  std::vector<float*> inPtrs, outPtrs;
  vst3::AudioBusBuffers inBus{}, outBus{};
  vst3::ProcessData data{};
};

void BM_ProcessNoChanges(benchmark::State& state) {
  Instance inst;
  // `inputParameterChanges` is never set here, so the block carries no parameter changes.
  for (auto _ : state) benchmark::DoNotOptimize(plugin::FwAudioProcess(inst.handle, &inst.data));
}
BENCHMARK(BM_ProcessNoChanges);

void BM_ProcessElevenChanges(benchmark::State& state) {
  Instance inst;
  std::vector<std::unique_ptr<process::testing::Queue>> queues;
  // Plain pointers into `queues`, which owns the objects. Each queue is a separate heap object, so
  // growth of the owning vector does not move it.
  std::vector<process::testing::Queue*> list;
  for (uint32_t id = 0; id < kParameters; ++id) {
    // Offsets 10, 30, ... 210: every change starts its own sub-block.
    queues.push_back(std::make_unique<process::testing::Queue>(
        id, std::vector<std::pair<int32_t, double>>{{static_cast<int32_t>(10 + 20 * id), 0.5}}));
    list.push_back(queues.back().get());
  }
  process::testing::Changes changes(list);
  inst.data.inputParameterChanges = &changes;
  // The same queues are replayed on every iteration: each parameter gets 0.5 again at its own
  // offset, for example id 3 at 70. The cuts give pieces of 10, ten times 20, and 46 samples, 256
  // in total.
  for (auto _ : state) benchmark::DoNotOptimize(plugin::FwAudioProcess(inst.handle, &inst.data));
}
BENCHMARK(BM_ProcessElevenChanges);

}  // namespace

// Dense automation on the audio thread: one 8192-sample block of the
// plug-in, through the framework's processing bridge, with all eleven
// controls automated at one point per sample (every point at offset 0, and
// spread over the block), beside the same block without points. The block
// lasts 170.7 ms at 48 kHz.
#include <benchmark/benchmark.h>

#include <memory>
#include <utility>
#include <vector>

#include "framework/vst3/component.h"
#include "framework/vst3/host_doubles_test.h"
#include "framework/vst3/programs.h"
#include "framework/vst3/records.h"
#include "plugins/bass/quarrion/processor.h"
#include "vst3/processor.h"

namespace {

using namespace tessel;

constexpr int32_t kBlock = 8192;
constexpr double kRate = 48000;
// Queues are made for ids 0 to 10. With one point per sample that is 11 * 8192 = 90112 points in
// each block.
constexpr int kControls = 11;

// A complete plug-in driven by calling the component directly, with no handle or registry
// involved.
struct Instance {
  Instance() {
    auto proc = quarrion::bass::newProcessor();
    // Kept because `proc` is null after the move, while the factory programs are still built from
    // the processor and its parameters.
    quarrion::bass::processor* raw = proc.get();
    impl = std::make_unique<plugin::componentImpl>(std::move(proc));
    // Programs are installed before Initialize; if none can be made, the benchmark goes on without
    // them.
    if (auto programs = plugin::newFactoryPrograms(*raw, raw->GetParameters()))
      impl->setPrograms(std::move(*programs));
    (void)impl->Initialize(nullptr);
    plugin::ProcessSetup setup;
    setup.MaxSamplesPerBlock = kBlock;
    setup.SampleRate = kRate;
    (void)impl->SetupProcessing(&setup);
    (void)impl->SetActive(true);
    (void)impl->SetProcessing(true);

    // A sawtooth with a period of 97 samples, about 495 Hz at 48 kHz, rising from 0 to 0.5 * 96 /
    // 97, about 0.495. The right channel is its negative. Indexing is valid because the member
    // initialisers have already sized the vectors.
    for (std::size_t i = 0; i < static_cast<std::size_t>(kBlock); ++i) {
      inL[i] = 0.5f * static_cast<float>((i % 97) / 97.0);
      inR[i] = -inL[i];
    }
    inPtrs[0] = inL.data();
    inPtrs[1] = inR.data();
    outPtrs[0] = outL.data();
    outPtrs[1] = outR.data();
    inBus.numChannels = outBus.numChannels = 2;
    inBus.channelBuffers32 = inPtrs;
    outBus.channelBuffers32 = outPtrs;
    data.symbolicSampleSize = vst3::kSample32;
    data.numSamples = kBlock;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
  }

  std::unique_ptr<plugin::componentImpl> impl;
  std::vector<float> inL = std::vector<float>(kBlock), inR = std::vector<float>(kBlock);
  std::vector<float> outL = std::vector<float>(kBlock), outR = std::vector<float>(kBlock);
  float* inPtrs[2]{};
  float* outPtrs[2]{};
  vst3::AudioBusBuffers inBus{}, outBus{};
  vst3::ProcessData data{};
};

// The values 0, 1 and 2 are the benchmark's argument, cast back in BM_DenseAutomation.
enum Points { kNone, kAtZero, kSpread };

void BM_DenseAutomation(benchmark::State& state) {
  const auto points = static_cast<Points>(state.range(0));
  Instance in;
  std::vector<std::unique_ptr<process::testing::Queue>> queues;
  std::vector<process::testing::Queue*> list;
  if (points != kNone) {
    for (uint32_t id = 0; id < kControls; ++id) {
      std::vector<std::pair<int32_t, double>> p;
      // Values run from 0.2 to about 0.695 and wrap every 101 points; each id starts 7 steps
      // further on, so id 1 begins at 0.2 + 3.5 / 101, about 0.235. Neighbouring points therefore
      // always differ, even when all share offset 0.
      for (int32_t j = 0; j < kBlock; ++j)
        p.emplace_back(points == kAtZero ? 0 : j, 0.2 + 0.5 * ((j + 7 * id) % 101) / 101.0);
      queues.push_back(std::make_unique<process::testing::Queue>(id, std::move(p)));
      list.push_back(queues.back().get());
    }
  }
  process::testing::Changes changes(list);
  // Without points the block gets a null pointer, not an empty change list.
  in.data.inputParameterChanges = points != kNone ? &changes : nullptr;
  // Points are built once, outside the timed loop, and replayed for each block.
  for (auto _ : state) benchmark::DoNotOptimize(in.impl->Process(&in.data));
}
BENCHMARK(BM_DenseAutomation)
    ->ArgName("points")  // 0 none, 1 one per sample at offset 0, 2 one per sample spread
    ->Arg(kNone)
    ->Arg(kAtZero)
    ->Arg(kSpread)
    ->Unit(benchmark::kMillisecond);

}  // namespace

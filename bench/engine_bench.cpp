// Cost of the plug-in's engine per stereo frame, beside a reference kernel
// timed in the same run over the same stereo noise.
//
// BM_Kernel: sixteen plain double-precision biquads per stereo frame, eight
// in series per channel, transposed direct form II, low-pass coefficients,
// a plain scalar loop. BM_ProcessAudio: every mode at several crossover
// orders on stereo noise, on mono noise (the same noise on both channels)
// and on silence. BM_Process: the Default program from outside, through the
// framework's process entry. BM_Build: the engine's baseline build beside
// the one for AVX2 and FMA. BM_ProcessAudioMoving: while a control keeps
// moving. BM_Meters: the meters' work per block alone.
//
// Absolute times drift on shared machines; compare within one run, pinned,
// and take the minimum over interleaved repetitions:
//   taskset -c 3 engine_bench --benchmark_repetitions=9
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only
// bench/engine_table.py runs that and prints the table with the ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <span>
#include <vector>

#include "framework/param/registry.h"
#include "framework/process/context.h"
#include "framework/vst3/component.h"
#include "framework/vst3/entry_points.h"
#include "framework/vst3/programs.h"
#include "framework/vst3/registry.h"
#include "framework/vst3/wrapper.h"
#include "plugins/bass/quarrion/dsp.h"
#include "plugins/bass/quarrion/processor.h"
#include "vst3/processor.h"

namespace quarrion::bass {
namespace {

constexpr std::size_t kBlock = 512;

// Input: silence (0), stereo noise (1), mono noise (2), or the Ardour
// check's stereo tone (3): 100 Hz at a quarter of full scale, a quarter of a
// period later on the right.
struct signal {
  std::vector<float> left, right;
};

signal tones() {
  signal s{std::vector<float>(kBlock), std::vector<float>(kBlock)};
  for (std::size_t i = 0; i < kBlock; ++i) {
    const double t = 2 * std::numbers::pi * static_cast<double>(i) / 44100;
    s.left[i] = static_cast<float>(0.25 * std::sin(100 * t));
    s.right[i] = static_cast<float>(0.25 * std::cos(100 * t));
  }
  return s;
}

signal noise(bool mono) {
  signal s{std::vector<float>(kBlock), std::vector<float>(kBlock)};
  std::uint32_t x = 1;
  for (std::size_t i = 0; i < kBlock; ++i) {
    x = x * 1664525u + 1013904223u;
    s.left[i] = static_cast<float>(x >> 8) / (1 << 24) - 0.5f;
    x = x * 1664525u + 1013904223u;
    s.right[i] = mono ? s.left[i] : static_cast<float>(x >> 8) / (1 << 24) - 0.5f;
  }
  return s;
}

void perFrame(benchmark::State& st) {
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * kBlock));
  st.counters["ns/frame"] =
      benchmark::Counter(static_cast<double>(st.iterations() * kBlock) * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The reference: what a compiler makes of the textbook filter loop.
struct biquad {
  double b0, b1, b2, a1, a2;
  double d0 = 0, d1 = 0;
};

[[gnu::noinline]] void kernel(std::array<std::array<biquad, 8>, 2>& chains, const float* inLeft,
                              const float* inRight, float* outLeft, float* outRight,
                              std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const float* in[2] = {inLeft, inRight};
    float* out[2] = {outLeft, outRight};
    for (int c = 0; c < 2; ++c) {
      double x = in[c][i];
      for (biquad& q : chains[c]) {
        const double y = q.b0 * x + q.d0;
        q.d0 = q.b1 * x - q.a1 * y + q.d1;
        q.d1 = q.b2 * x - q.a2 * y;
        x = y;
      }
      out[c][i] = static_cast<float>(x);
    }
  }
}

void BM_Kernel(benchmark::State& st) {
  // Second-order Butterworth low-pass at 1 kHz, 44.1 kHz.
  const double k = std::tan(std::numbers::pi * 1000 / 44100);
  const double norm = 1 / (1 + std::numbers::sqrt2 * k + k * k);
  const biquad lp{k * k * norm, 2 * k * k * norm, k * k * norm, 2 * (k * k - 1) * norm,
                  (1 - std::numbers::sqrt2 * k + k * k) * norm};
  std::array<std::array<biquad, 8>, 2> chains;
  for (auto& chain : chains) chain.fill(lp);
  signal in = noise(false);
  std::vector<float> outL(kBlock), outR(kBlock);
  for (auto _ : st) {
    kernel(chains, in.left.data(), in.right.data(), outL.data(), outR.data(), kBlock);
    benchmark::DoNotOptimize(outL.data());
    benchmark::DoNotOptimize(outR.data());
    benchmark::ClobberMemory();
  }
  perFrame(st);
}

// Args: mode, order, input.
// Silence follows a second of noise and four seconds of decay, so that filter
// memories on their way to zero are part of what is measured.
void BM_ProcessAudio(benchmark::State& st) {
  auto p = newProcessor();
  if (p->Initialize(44100, kBlock)) st.SkipWithError("initialize failed");
  p->Controls()[kMode]->SetPlain(static_cast<double>(st.range(0)));
  p->Controls()[kSplitOrder]->SetPlain(static_cast<double>(st.range(1)));
  signal in = st.range(2) == 3 ? tones() : noise(st.range(2) == 2);
  std::vector<float> outL(kBlock), outR(kBlock);
  tessel::process::Context ctx(tessel::process::ContextSpec{
      .maxBlockSize = static_cast<int32_t>(kBlock), .params = p->GetParameters()});
  const tessel::process::Samples inputs[2] = {in.left, in.right};
  const tessel::process::Samples outputs[2] = {outL, outR};
  ctx.Input = inputs;
  ctx.Output = outputs;
  ctx.SetNumSamples(static_cast<int32_t>(kBlock));
  if (st.range(2) == 0) {
    for (std::size_t done = 0; done < 44100; done += kBlock) p->ProcessAudio(ctx);
    std::fill(in.left.begin(), in.left.end(), 0.0f);
    std::fill(in.right.begin(), in.right.end(), 0.0f);
    for (std::size_t done = 0; done < 4 * 44100; done += kBlock) p->ProcessAudio(ctx);
  }

  for (auto _ : st) {
    p->ProcessAudio(ctx);
    benchmark::DoNotOptimize(outL.data());
    benchmark::DoNotOptimize(outR.data());
    benchmark::ClobberMemory();
  }
  perFrame(st);
}

// The meters' share of a block: the two peaks, the ballistics, the gain
// reduction and the three stores ProcessAudio adds after rendering, over
// the same noise, to set beside BM_Kernel and BM_ProcessAudio. The editor
// takes no part in it: open or closed, the audio path does the same.
void BM_Meters(benchmark::State& st) {
  auto p = newProcessor();
  if (p->Initialize(44100, kBlock)) st.SkipWithError("initialize failed");
  signal in = noise(false);
  const bassState& s = *p->State();
  meterBallistics m;
  tessel::param::Registry& reg = *p->GetParameters();
  tessel::param::Parameter* meters[3] = {reg.Get(kInputLevelID), reg.Get(kOutputLevelID),
                                         reg.Get(kGainReductionID)};
  for (auto _ : st) {
    const float a = blockPeak(in.left.data(), in.right.data(), kBlock);
    const float b = blockPeak(in.right.data(), in.left.data(), kBlock);
    m.update(a, b, gainReduction(s), kBlock, 44100);
    meters[0]->SetNormalized(meters[0]->Normalize(m.level[0]));
    meters[1]->SetNormalized(meters[1]->Normalize(m.level[1]));
    meters[2]->SetNormalized(meters[2]->Normalize(m.reduction));
    benchmark::ClobberMemory();
  }
  perFrame(st);
}

// One instance as a host drives it: created, set up, active, processing.
struct instance {
  instance() {
    std::unique_ptr<processor> proc = newProcessor();
    processor* p = proc.get();
    auto component = std::make_unique<tessel::plugin::componentImpl>(std::move(proc));
    tessel::plugin::componentImpl* impl = component.get();
    auto programs = tessel::plugin::newFactoryPrograms(*p, p->GetParameters());
    if (programs) impl->setPrograms(std::move(*programs));
    auto wrapper = std::make_shared<tessel::plugin::componentWrapper>(std::move(component));
    impl->setWrapper(wrapper.get());
    handle = tessel::plugin::registerComponent(wrapper);
    (void)impl->Initialize(nullptr);
    tessel::plugin::ProcessSetup setup;
    setup.MaxSamplesPerBlock = kBlock;
    setup.SampleRate = 44100;
    (void)impl->SetupProcessing(&setup);
    (void)impl->SetActive(true);
    (void)impl->SetProcessing(true);
  }
  ~instance() { (void)tessel::plugin::unregisterComponent(handle); }

  tessel::plugin::Handle handle = 0;
};

void BM_Process(benchmark::State& st) {
  instance inst;
  signal in = noise(false);
  std::vector<float> outL(kBlock), outR(kBlock);
  float* inPtrs[2] = {in.left.data(), in.right.data()};
  float* outPtrs[2] = {outL.data(), outR.data()};
  ::vst3::AudioBusBuffers inBus{}, outBus{};
  inBus.numChannels = outBus.numChannels = 2;
  inBus.channelBuffers32 = inPtrs;
  outBus.channelBuffers32 = outPtrs;
  ::vst3::ProcessData data{};
  data.symbolicSampleSize = ::vst3::kSample32;
  data.numSamples = kBlock;
  data.numInputs = data.numOutputs = 1;
  data.inputs = &inBus;
  data.outputs = &outBus;
  for (auto _ : st) {
    benchmark::DoNotOptimize(tessel::plugin::FwAudioProcess(inst.handle, &data));
    benchmark::DoNotOptimize(outL.data());
    benchmark::ClobberMemory();
  }
  perFrame(st);
}

// The Default program over five seconds of the stereo tone (3) or of stereo
// noise (1) in blocks of 1024, as a host streams it: every block is new.
// Args: input, cold.
void BM_Stream(benchmark::State& st) {
  constexpr std::size_t kFrames = 5 * 44100, kHostBlock = 1024;
  auto p = newProcessor();
  if (p->Initialize(44100, kHostBlock)) st.SkipWithError("initialize failed");
  std::vector<float> left(kFrames), right(kFrames), outL(kHostBlock), outR(kHostBlock);
  std::uint32_t x = 1;
  for (std::size_t i = 0; i < kFrames; ++i) {
    const double t = 2 * std::numbers::pi * static_cast<double>(i) / 44100;
    x = x * 1664525u + 1013904223u;
    const float n0 = static_cast<float>(x >> 8) / (1 << 24) - 0.5f;
    x = x * 1664525u + 1013904223u;
    const float n1 = static_cast<float>(x >> 8) / (1 << 24) - 0.5f;
    left[i] = st.range(0) == 3 ? static_cast<float>(0.25 * std::sin(100 * t)) : n0;
    right[i] = st.range(0) == 3 ? static_cast<float>(0.25 * std::cos(100 * t)) : n1;
  }
  tessel::process::Context ctx(tessel::process::ContextSpec{
      .maxBlockSize = static_cast<int32_t>(kHostBlock), .params = p->GetParameters()});
  const tessel::process::Samples outputs[2] = {outL, outR};
  ctx.Output = outputs;
  ctx.SetNumSamples(static_cast<int32_t>(kHostBlock));
  // With range(1) set, other work passes through the caches between blocks,
  // as in a host's cycle; only the block is timed.
  std::vector<std::uint64_t> other(st.range(1) != 0 ? (8 << 20) / 8 : 0);
  std::size_t at = 0;
  for (auto _ : st) {
    for (std::size_t i = 0; i < other.size(); i += 8) other[i] += i;
    benchmark::ClobberMemory();
    const auto start = std::chrono::steady_clock::now();
    const tessel::process::Samples inputs[2] = {std::span<float>(left).subspan(at, kHostBlock),
                                                std::span<float>(right).subspan(at, kHostBlock)};
    ctx.Input = inputs;
    p->ProcessAudio(ctx);
    benchmark::DoNotOptimize(outL.data());
    benchmark::ClobberMemory();
    st.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    at = at + 2 * kHostBlock > kFrames ? 0 : at + kHostBlock;
  }
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * kHostBlock));
  st.counters["ns/frame"] =
      benchmark::Counter(static_cast<double>(st.iterations() * kHostBlock) * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The engine's two builds of its constant path side by side: the baseline's
// (0) and the fastest this processor runs (1), the AVX2 one where it has
// AVX2 and FMA. Every mode of the Default program on stereo noise. Args:
// mode, build.
void BM_Build(benchmark::State& st) {
  auto p = newProcessor();
  p->Controls()[kMode]->SetPlain(static_cast<double>(st.range(0)));
  std::array<double, kControlCount> v;
  for (int i = 0; i < kControlCount; ++i) v[i] = p->Controls()[i]->GetNormalized();
  bassState s(44100);
  configure(s, v);
  s.steady = st.range(1) == 0 ? baselineSteadyRenderer() : fastestSteadyRenderer();
  const signal in = noise(false);
  std::vector<float> outL(kBlock), outR(kBlock);
  for (auto _ : st) {
    render(s, in.left.data(), in.right.data(), outL.data(), outR.data(), kBlock);
    benchmark::DoNotOptimize(outL.data());
    benchmark::DoNotOptimize(outR.data());
    benchmark::ClobberMemory();
  }
  perFrame(st);
}

void Args(benchmark::internal::Benchmark* b) {
  b->ArgNames({"mode", "order", "input"});
  for (int mode = 0; mode < 4; ++mode)
    for (int order : {1, 3, 16, 32})
      for (int input : {1, 2, 0}) b->Args({mode, order, input});
  b->Args({3, 3, 3});
}

// Cost of ProcessAudio while a control moves without rest: every block
// retargets it between two values, so each frame runs the moving path. Args:
// mode, order, control: Balance (9), Split Frequency (0), Mode (10) or Split
// Order (1); the last two keep a cross-fade running.
void BM_ProcessAudioMoving(benchmark::State& st) {
  auto p = newProcessor();
  if (p->Initialize(44100, kBlock)) st.SkipWithError("initialize failed");
  p->Controls()[kMode]->SetPlain(static_cast<double>(st.range(0)));
  p->Controls()[kSplitOrder]->SetPlain(static_cast<double>(st.range(1)));
  tessel::param::Parameter* moved = p->Controls()[static_cast<std::size_t>(st.range(2))];
  const double a = moved->GetNormalized();
  const double b =
      st.range(2) == kMode ? (a < 0.5 ? 1.0 / 3 : a - 1.0 / 3) : (a < 0.5 ? a + 0.3 : a - 0.3);

  std::vector<float> left(kBlock), right(kBlock), outL(kBlock), outR(kBlock);
  std::uint32_t x = 1;
  for (std::size_t i = 0; i < kBlock; ++i) {
    x = x * 1664525u + 1013904223u;
    left[i] = static_cast<float>(x >> 8) / (1 << 24) - 0.5f;
    x = x * 1664525u + 1013904223u;
    right[i] = static_cast<float>(x >> 8) / (1 << 24) - 0.5f;
  }
  tessel::process::Context ctx(tessel::process::ContextSpec{
      .maxBlockSize = static_cast<int32_t>(kBlock), .params = p->GetParameters()});
  const tessel::process::Samples in[2] = {left, right};
  const tessel::process::Samples out[2] = {outL, outR};
  ctx.Input = in;
  ctx.Output = out;
  ctx.SetNumSamples(static_cast<int32_t>(kBlock));
  p->ProcessAudio(ctx);

  bool flip = false;
  for (auto _ : st) {
    flip = !flip;
    moved->SetNormalized(flip ? b : a);
    p->ProcessAudio(ctx);
    benchmark::DoNotOptimize(outL.data());
    benchmark::DoNotOptimize(outR.data());
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * kBlock));
  st.counters["ns/frame"] =
      benchmark::Counter(static_cast<double>(st.iterations() * kBlock) * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void MovingArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"mode", "order", "control"});
  for (int mode : {0, 3})
    for (int order : {3, 32})
      for (int control : {kBalance, kSplitFrequency, kMode, kSplitOrder})
        b->Args({mode, order, control});
}

// Cost of Harmonics: the Default program in each mode at Split Order 6 and
// 32 (the paired and the general cuts) on stereo noise and on the stereo
// tone, with Harmonics at 0 or 100 %. Args: mode, order, input, harmonics.
void BM_Harmonics(benchmark::State& st) {
  auto p = newProcessor();
  if (p->Initialize(44100, kBlock)) st.SkipWithError("initialize failed");
  p->Controls()[kMode]->SetPlain(static_cast<double>(st.range(0)));
  p->Controls()[kSplitOrder]->SetPlain(static_cast<double>(st.range(1)));
  p->Parameters().Get(kHarmonicsID)->SetPlain(static_cast<double>(st.range(3)));
  signal in = st.range(2) == 3 ? tones() : noise(false);
  std::vector<float> outL(kBlock), outR(kBlock);
  tessel::process::Context ctx(tessel::process::ContextSpec{
      .maxBlockSize = static_cast<int32_t>(kBlock), .params = p->GetParameters()});
  const tessel::process::Samples inputs[2] = {in.left, in.right};
  const tessel::process::Samples outputs[2] = {outL, outR};
  ctx.Input = inputs;
  ctx.Output = outputs;
  ctx.SetNumSamples(static_cast<int32_t>(kBlock));
  for (auto _ : st) {
    p->ProcessAudio(ctx);
    benchmark::DoNotOptimize(outL.data());
    benchmark::DoNotOptimize(outR.data());
    benchmark::ClobberMemory();
  }
  perFrame(st);
}

double Minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_Kernel)->ComputeStatistics("min", Minimum);
BENCHMARK(BM_Meters)->ComputeStatistics("min", Minimum);
BENCHMARK(BM_Process)->ComputeStatistics("min", Minimum);
BENCHMARK(BM_Stream)
    ->ArgNames({"input", "cold"})
    ->ArgsProduct({{1, 3}, {0, 1}})
    ->UseManualTime()
    ->ComputeStatistics("min", Minimum);
BENCHMARK(BM_Build)
    ->ArgNames({"mode", "build"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->ComputeStatistics("min", Minimum);
BENCHMARK(BM_ProcessAudio)->Apply(Args)->ComputeStatistics("min", Minimum);
BENCHMARK(BM_ProcessAudioMoving)->Apply(MovingArgs)->ComputeStatistics("min", Minimum);
BENCHMARK(BM_Harmonics)
    ->ArgNames({"mode", "order", "input", "harmonics"})
    ->ArgsProduct({{0, 1, 2, 3}, {3, 16}, {1, 3}, {0, 100}})
    ->ComputeStatistics("min", Minimum);

}  // namespace
}  // namespace quarrion::bass

// Cost of the plug-in's ProcessAudio per stereo frame, for each mode at
// several crossover orders, with noise, with silent input, and with the same
// noise on both channels (a mono source on a stereo track); and while a
// control keeps moving.
//
// With other work on the machine the minimum over repetitions is the
// steadiest figure:
//   engine_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "framework/process/context.h"
#include "plugins/bass/quarrion/processor.h"

namespace quarrion::bass {
namespace {

constexpr std::size_t kBlock = 512;

// Args: mode, order, input: silence (0), noise (1) or mono noise (2).
// Silence follows a second of noise and four seconds of decay, so that filter
// memories on their way to zero are part of what is measured.
void BM_ProcessAudio(benchmark::State& st) {
  auto p = newProcessor();
  if (p->Initialize(44100, kBlock)) st.SkipWithError("initialize failed");
  p->Controls()[kMode]->SetPlain(static_cast<double>(st.range(0)));
  p->Controls()[kSplitOrder]->SetPlain(static_cast<double>(st.range(1)));
  const bool noise = st.range(2) != 0;
  const bool mono = st.range(2) == 2;

  std::vector<float> left(kBlock), right(kBlock), outL(kBlock), outR(kBlock);
  std::uint32_t x = 1;
  for (std::size_t i = 0; i < kBlock; ++i) {
    x = x * 1664525u + 1013904223u;
    left[i] = static_cast<float>(x >> 8) / (1 << 24) - 0.5f;
    x = x * 1664525u + 1013904223u;
    right[i] = mono ? left[i] : static_cast<float>(x >> 8) / (1 << 24) - 0.5f;
  }
  tessel::process::Context ctx(tessel::process::ContextSpec{
      .maxBlockSize = static_cast<int32_t>(kBlock), .params = p->GetParameters()});
  const tessel::process::Samples in[2] = {left, right};
  const tessel::process::Samples out[2] = {outL, outR};
  ctx.Input = in;
  ctx.Output = out;
  ctx.SetNumSamples(static_cast<int32_t>(kBlock));
  if (!noise) {
    for (std::size_t done = 0; done < 44100; done += kBlock) p->ProcessAudio(ctx);
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    for (std::size_t done = 0; done < 4 * 44100; done += kBlock) p->ProcessAudio(ctx);
  }

  for (auto _ : st) {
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

void Args(benchmark::internal::Benchmark* b) {
  b->ArgNames({"mode", "order", "input"});
  for (int mode = 0; mode < 4; ++mode)
    for (int order : {1, 3, 16, 32})
      for (int input : {1, 0, 2}) b->Args({mode, order, input});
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
  const double b = st.range(2) == kMode ? (a < 0.5 ? 1.0 / 3 : a - 1.0 / 3)
                                        : (a < 0.5 ? a + 0.3 : a - 0.3);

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

double Minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_ProcessAudio)->Apply(Args)->ComputeStatistics("min", Minimum);
BENCHMARK(BM_ProcessAudioMoving)->Apply(MovingArgs)->ComputeStatistics("min", Minimum);

}  // namespace
}  // namespace quarrion::bass

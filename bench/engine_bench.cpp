// Cost of the bass engine per stereo frame, for each mode at several
// crossover orders, with noise and with silent input.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "plugins/bass/quarrion/dsp.h"
#include "plugins/bass/quarrion/parameters.h"

namespace quarrion::bass {
namespace {

constexpr std::size_t kBlock = 512;

double Normalize(const controlSpec& c, double plain) {
  if (c.steps > 0) return std::clamp((plain - c.min) / c.steps, 0.0, 1.0);
  const double u = std::clamp((plain - c.min) / (c.max - c.min), 0.0, 1.0);
  if (c.curve > 0 && u > 0 && u < 1) return std::log1p(u * c.curve) / std::log1p(c.curve);
  return u;
}

// Args: mode, order, noise (1) or silence (0).
void BM_Engine(benchmark::State& st) {
  const int mode = static_cast<int>(st.range(0));
  const int order = static_cast<int>(st.range(1));
  const bool noise = st.range(2) != 0;
  std::array<double, kControlCount> v;
  for (int c = 0; c < kControlCount; ++c) v[c] = Normalize(controlSpecs[c], factoryValues[c]);
  v[kMode] = Normalize(controlSpecs[kMode], mode);
  v[kSplitOrder] = Normalize(controlSpecs[kSplitOrder], order);

  std::vector<float> left(kBlock, 0.0f), right(kBlock, 0.0f), outL(kBlock), outR(kBlock);
  if (noise) {
    std::uint32_t x = 1;
    for (std::size_t i = 0; i < kBlock; ++i) {
      x = x * 1664525u + 1013904223u;
      left[i] = static_cast<float>(x >> 8) / (1 << 24) - 0.5f;
      x = x * 1664525u + 1013904223u;
      right[i] = static_cast<float>(x >> 8) / (1 << 24) - 0.5f;
    }
  }
  bassState state(44100);
  for (auto _ : st) {
    configure(state, v);
    render(state, left.data(), right.data(), outL.data(), outR.data(), kBlock);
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
  b->ArgNames({"mode", "order", "noise"});
  for (int mode = 0; mode < 4; ++mode)
    for (int order : {1, 3, 16, 32})
      for (int noise : {1, 0}) b->Args({mode, order, noise});
}

// With other work on the machine the minimum over repetitions is the
// steadiest figure: run with --benchmark_repetitions=N.
double Minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_Engine)->Apply(Args)->ComputeStatistics("min", Minimum);

}  // namespace
}  // namespace quarrion::bass

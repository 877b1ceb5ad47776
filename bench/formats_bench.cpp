// The same engine through both doors, in one run: an LV2 run (through
// lilv) beside a VST 3 process call (through the tools' host layer) of the
// built bundles, 512 frames of a stereo bass tone at 48 kHz under Default.
// Run pinned to one core (taskset -c N) and read the two as a ratio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "host/instance.h"
#include "host/module.h"
#include "lv2/support/lilv_host.h"

namespace {

constexpr uint32_t kBlock = 512;
constexpr double kRate = 48000;

struct tone {
  tone() : l(kBlock * 64), r(kBlock * 64), outL(kBlock), outR(kBlock) {
    for (std::size_t i = 0; i < l.size(); ++i) {
      l[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 55 * i / kRate));
      r[i] = static_cast<float>(0.4 * std::sin(2 * M_PI * 82 * i / kRate + 1));
    }
  }
  std::vector<float> l, r, outL, outR;
};

void BM_VST3Process(benchmark::State& state) {
  auto module = quarrion::host::Module::Load(QUARRION_VST3_BUNDLE);
  if (!module) return state.SkipWithError(module.error().Message().c_str());
  auto cls = (*module)->AudioClass();
  auto inst = quarrion::host::Instance::Create(**module, *cls);
  if (!inst || !(*inst)->Start(kRate, kBlock)) return state.SkipWithError("vst3 start");
  tone t;
  std::size_t at = 0;
  for (auto _ : state) {
    const float* in[2] = {t.l.data() + at, t.r.data() + at};
    float* out[2] = {t.outL.data(), t.outR.data()};
    (void)(*inst)->Process(in, out, kBlock, nullptr);
    benchmark::DoNotOptimize(t.outL[0]);
    at = (at + kBlock) % t.l.size();
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_LV2Run(benchmark::State& state) {
  lv2host::World world;
  lv2host::URIDMap map;
  lv2host::Features features(map, nullptr, kBlock);
  auto inst = lv2host::Instance::Create(world, kRate, features.get());
  if (!inst) return state.SkipWithError("lv2 instantiate");
  std::vector<float> controls = world.Defaults();
  for (uint32_t i = 4; i < controls.size(); ++i) inst->Connect(i, &controls[i]);
  tone t;
  inst->Connect(2, t.outL.data());
  inst->Connect(3, t.outR.data());
  inst->Activate();
  std::size_t at = 0;
  for (auto _ : state) {
    inst->Connect(0, t.l.data() + at);
    inst->Connect(1, t.r.data() + at);
    inst->Run(kBlock);
    benchmark::DoNotOptimize(t.outL[0]);
    at = (at + kBlock) % t.l.size();
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}

// Interleaved repetitions keep drift from favouring either.
BENCHMARK(BM_VST3Process)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LV2Run)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

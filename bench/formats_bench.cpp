// The same engine through all three doors, in one run: an LV2 run (through
// lilv) and a CLAP process call (through the CLAP tests' host) beside a
// VST 3 process call (through the tools' host layer) of the built modules,
// 512 frames of a stereo bass tone at 48 kHz under Default; and the CLAP
// module's scan (load, init, descriptors, deinit), which hosts and the
// validator want under 100 ms. Run pinned to one core (taskset -c N) and
// read the process figures as ratios.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <vector>

#include "clap/support/clap_host.h"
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

void BM_CLAPProcess(benchmark::State& state) {
  std::string error;
  auto module = claphost::Module::Load(claphost::ModulePath(), &error);
  if (!module) return state.SkipWithError(error.c_str());
  claphost::Host host;
  auto p = claphost::Plugin::Create(*module, host);
  if (!p || !p->Activate(kRate, 1, kBlock) || !p->StartProcessing())
    return state.SkipWithError("clap activate");
  tone t;
  std::size_t at = 0;
  for (auto _ : state) {
    const float* in[2] = {t.l.data() + at, t.r.data() + at};
    float* out[2] = {t.outL.data(), t.outR.data()};
    p->Process(in, out, kBlock);
    benchmark::DoNotOptimize(t.outL[0]);
    at = (at + kBlock) % t.l.size();
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}

// A host's first scan of the module, in a fresh child process each time
// (the module stays mapped after its first dlclose, -z nodelete); beside a
// child that does nothing, whose cost the scan's figure includes.
void scanInChild(bool scan) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (scan) {
      std::string error;
      auto module = claphost::Module::Load(claphost::ModulePath(), &error);
      if (!module) _exit(1);
      const uint32_t n = module->Factory()->get_plugin_count(module->Factory());
      for (uint32_t i = 0; i < n; ++i) benchmark::DoNotOptimize(module->Descriptor(i));
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
}

void BM_CLAPFirstScan(benchmark::State& state) {
  for (auto _ : state) scanInChild(true);
}

void BM_EmptyChild(benchmark::State& state) {
  for (auto _ : state) scanInChild(false);
}

// The scans first: before this process maps the CLAP module itself.
BENCHMARK(BM_CLAPFirstScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyChild)->Unit(benchmark::kMillisecond);
// Interleaved repetitions keep drift from favouring either.
BENCHMARK(BM_VST3Process)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LV2Run)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CLAPProcess)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

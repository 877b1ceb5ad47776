// Heap bytes one running instance costs, VST 3 and LV2 side by side: 200
// instances of the built bundles, each set up for 48 kHz and 1024-frame
// blocks, started and given one block, and the heap in use (mallinfo2:
// arena bytes and mapped blocks) compared with what it was before the first.
// The host side keeps little per instance (pointers, lilv's instance record;
// every instance shares one set of buffers), so the figure is the
// plug-in's. Reported as
// the counters bytes_per_instance (the average) and peak_per_instance (the
// largest heap seen while they were created, per instance), in KiB.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/module.h"
#include "lv2/support/lilv_host.h"
#include "vst3/vst3.h"

namespace {

constexpr int kInstances = 200;
constexpr int32_t kBlock = 1024;
constexpr double kRate = 48000;

// The counters in bytes, shown in units of 1024 (k = KiB).
void report(benchmark::State& state, long long before, long long after, long long peak) {
  auto perInstance = [](long long bytes) {
    return benchmark::Counter(static_cast<double>(bytes) / kInstances,
                              benchmark::Counter::kDefaults, benchmark::Counter::OneK::kIs1024);
  };
  state.counters["bytes_per_instance"] = perInstance(after - before);
  state.counters["peak_per_instance"] = perInstance(peak - before);
}

long long heapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<long long>(m.uordblks + m.hblkhd);
}

// Shared by every instance: stereo input and output of one block.
struct buffers {
  buffers() : l(kBlock), r(kBlock), outL(kBlock), outR(kBlock) {
    for (int32_t i = 0; i < kBlock; ++i) {
      l[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(2 * M_PI * 55 * i / kRate));
      r[static_cast<size_t>(i)] = l[static_cast<size_t>(i)];
    }
  }
  std::vector<float> l, r, outL, outR;
};

template <class I>
I* query(vst3::FUnknown* obj) {
  void* out = nullptr;
  if (obj->vtbl->queryInterface(obj, I::iid.data(), &out) != vst3::kResultOk) return nullptr;
  return static_cast<I*>(out);
}

struct vst3Instance {
  vst3::IComponent* component = nullptr;
  vst3::IAudioProcessor* processor = nullptr;
};

void BM_VST3BytesPerInstance(benchmark::State& state) {
  auto module = quarrion::host::Module::Load(QUARRION_VST3_BUNDLE);
  if (!module) return state.SkipWithError(module.error().Message().c_str());
  auto cls = (*module)->AudioClass();
  if (!cls) return state.SkipWithError("no audio class");
  vst3::IPluginFactory* factory = (*module)->factory();
  buffers b;
  float* in[2] = {b.l.data(), b.r.data()};
  float* out[2] = {b.outL.data(), b.outR.data()};
  vst3::AudioBusBuffers inBus{};
  inBus.numChannels = 2;
  inBus.channelBuffers32 = in;
  vst3::AudioBusBuffers outBus{};
  outBus.numChannels = 2;
  outBus.channelBuffers32 = out;
  vst3::ProcessData data{};
  data.processMode = vst3::kRealtime;
  data.symbolicSampleSize = vst3::kSample32;
  data.numSamples = kBlock;
  data.numInputs = 1;
  data.numOutputs = 1;
  data.inputs = &inBus;
  data.outputs = &outBus;
  vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, kBlock, kRate};

  for (auto _ : state) {
    std::vector<vst3Instance> all;
    all.reserve(kInstances);
    const long long before = heapInUse();
    long long peak = before;
    for (int i = 0; i < kInstances; ++i) {
      void* obj = nullptr;
      factory->vtbl->createInstance(factory, reinterpret_cast<const char*>(cls->cid.data()),
                                    reinterpret_cast<const char*>(vst3::IComponent::iid.data()),
                                    &obj);
      auto* c = static_cast<vst3::IComponent*>(obj);
      if (c == nullptr) return state.SkipWithError("createInstance");
      peak = std::max(peak, heapInUse());
      auto* p = query<vst3::IAudioProcessor>(reinterpret_cast<vst3::FUnknown*>(c));
      if (p == nullptr || c->vtbl->initialize(c, nullptr) != vst3::kResultOk ||
          p->vtbl->setupProcessing(p, &setup) != vst3::kResultOk ||
          c->vtbl->setActive(c, 1) != vst3::kResultOk ||
          p->vtbl->setProcessing(p, 1) != vst3::kResultOk ||
          p->vtbl->process(p, &data) != vst3::kResultOk) {
        return state.SkipWithError("vst3 start");
      }
      peak = std::max(peak, heapInUse());
      all.push_back({c, p});
    }
    const long long after = heapInUse();
    report(state, before, after, peak);
    for (vst3Instance& i : all) {
      i.processor->vtbl->setProcessing(i.processor, 0);
      i.component->vtbl->setActive(i.component, 0);
      i.component->vtbl->terminate(i.component);
      i.processor->vtbl->release(i.processor);
      i.component->vtbl->release(i.component);
    }
  }
}

void BM_LV2BytesPerInstance(benchmark::State& state) {
  lv2host::World world;
  lv2host::URIDMap map;
  lv2host::Features features(map, nullptr, kBlock);
  std::vector<float> controls = world.Defaults();
  buffers b;
  for (auto _ : state) {
    std::vector<std::unique_ptr<lv2host::Instance>> all;
    all.reserve(kInstances);
    const long long before = heapInUse();
    long long peak = before;
    for (int i = 0; i < kInstances; ++i) {
      auto inst = lv2host::Instance::Create(world, kRate, features.get());
      if (!inst) return state.SkipWithError("lv2 instantiate");
      peak = std::max(peak, heapInUse());
      for (uint32_t p = 4; p < controls.size(); ++p) inst->Connect(p, &controls[p]);
      inst->Connect(0, b.l.data());
      inst->Connect(1, b.r.data());
      inst->Connect(2, b.outL.data());
      inst->Connect(3, b.outR.data());
      inst->Activate();
      inst->Run(kBlock);
      peak = std::max(peak, heapInUse());
      all.push_back(std::move(inst));
    }
    const long long after = heapInUse();
    report(state, before, after, peak);
    for (auto& i : all) i->Deactivate();
  }
}

BENCHMARK(BM_VST3BytesPerInstance)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LV2BytesPerInstance)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

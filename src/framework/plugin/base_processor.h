// BaseProcessor: the default Processor that plug-ins build on. It owns an
// (initially empty) parameter registry and a bus layout, stores the sample
// rate, and offers hooks for initialisation, activation and reset.
#pragma once

#include <functional>
#include <memory>

#include "framework/bus/bus.h"
#include "framework/errors/error.h"
#include "framework/param/registry.h"
#include "framework/plugin/processor.h"

namespace tessel::plugin {

class BaseProcessor : public Processor {
 public:
  // A copy of `buses`, or the stereo layout for null.
  explicit BaseProcessor(const bus::Configuration* buses = nullptr);

  // Stores the rate, then runs the initialise hook if one is set.
  Error Initialize(double sampleRate, int32_t maxBlockSize) override;
  // When deactivating, the reset hook runs first; then the activation hook.
  Error SetActive(bool active) override;
  // Does nothing; plug-ins override it.
  void ProcessAudio(process::Context& ctx) override;
  bus::Configuration* GetBuses() override { return &buses; }
  param::Registry* GetParameters() override { return params.get(); }
  int32_t GetLatencySamples() override { return 0; }
  int32_t GetTailSamples() override { return 0; }

  param::Registry& Parameters() { return *params; }
  double SampleRate() const { return sampleRate; }
  void OnInitialize(std::function<Error(double, int32_t)> hook) { onInitialize = std::move(hook); }
  void OnSetActive(std::function<Error(bool)> hook) { onSetActive = std::move(hook); }
  void OnReset(std::function<void()> hook) { onReset = std::move(hook); }

 protected:
  std::shared_ptr<param::Registry> params;
  bus::Configuration buses;
  double sampleRate = 0;
  std::function<Error(double, int32_t)> onInitialize;
  std::function<Error(bool)> onSetActive;
  std::function<void()> onReset;
};

// A base processor over `buses` (null: the stereo layout).
std::unique_ptr<BaseProcessor> NewBaseProcessor(const bus::Configuration* buses = nullptr);

}  // namespace tessel::plugin

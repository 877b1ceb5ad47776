// One plug-in instance of the built module, driven as a host drives it:
// dlopen, factory, createInstance, the component's interfaces, initialize,
// setupProcessing, setActive and setProcessing. Shared by the host-level
// processing and controller tests, the allocation test and the stress test.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/module.h"
#include "support/process_block.h"
#include "support/ref.h"
#include "vst3/component.h"
#include "vst3/controller.h"
#include "vst3/factory.h"
#include "vst3/processor.h"

namespace quarriontest {

// Brings one plug-in object up from a module on disk and holds it for the life of a test. The
// constructor goes from module to factory to the factory's first class, then asks the resulting
// component for its processor and controller interfaces. A failed step is recorded as a test
// failure and leaves the later members empty, so ok() has to hold before the forwarding calls are
// used. Start() then takes the component to the running state, after which Process() can be fed
// blocks.
class Instance {
 public:
  // Loads the module (the built one unless named) and creates one instance
  // (not yet initialised).
  explicit Instance(const std::string& modulePath = testhost::BuiltModulePath()) {
    auto loaded = testhost::Module::Load(modulePath);
    // ADD_FAILURE records the failure and carries on; the fatal ASSERT macros cannot be used in a
    // constructor, hence the explicit returns.
    if (!loaded) {
      ADD_FAILURE() << "load module: " << loaded.error();
      return;
    }
    module_.emplace(std::move(*loaded));
    module_->Enter();
    factory_ = module_->Factory();
    if (!factory_) {
      ADD_FAILURE() << "no factory";
      return;
    }
    vst3::PClassInfo info{};
    if (factory_->vtbl->getClassInfo(factory_.get(), 0, &info) != vst3::kResultOk) {
      ADD_FAILURE() << "no class";
      return;
    }
    // Starts null because the outcome is judged by the pointer below, not by the call's result.
    void* obj = nullptr;
    factory_->vtbl->createInstance(factory_.get(), reinterpret_cast<const char*>(info.cid.data()),
                                   reinterpret_cast<const char*>(vst3::IComponent::iid.data()),
                                   &obj);
    // Adopt takes over the reference that createInstance handed out, without adding another.
    component_ = testhost::Ref<vst3::IComponent>::Adopt(static_cast<vst3::IComponent*>(obj));
    if (!component_) {
      ADD_FAILURE() << "createInstance failed";
      return;
    }
    processor_ = testhost::Query<vst3::IAudioProcessor>(component_.get());
    controller_ = testhost::Query<vst3::IEditController>(component_.get());
    if (!processor_ || !controller_) ADD_FAILURE() << "missing interfaces";
  }

  ~Instance() {
    // The interface references go before the factory, and all of them before module_, since their
    // vtables point into the module's code.
    controller_.Reset();
    processor_.Reset();
    component_.Reset();
    factory_.Reset();
  }

  bool ok() const { return component_ && processor_ && controller_; }

  // initialize, setupProcessing, setActive(true), setProcessing(true).
  ::testing::AssertionResult Start(int32_t maxBlock, double sampleRate = 48000) {
    // The steps below follow the order VST3 prescribes: the setup must be known before activation,
    // and processing starts only on an active component. The first refusal ends the sequence and
    // names the step.
    if (!ok()) return ::testing::AssertionFailure() << "no instance";
    if (component_->vtbl->initialize(component_.get(), nullptr) != vst3::kResultOk)
      return ::testing::AssertionFailure() << "initialize";
    vst3::ProcessSetup setup = testhost::MakeSetup(sampleRate, maxBlock);
    if (processor_->vtbl->setupProcessing(processor_.get(), &setup) != vst3::kResultOk)
      return ::testing::AssertionFailure() << "setupProcessing";
    if (component_->vtbl->setActive(component_.get(), 1) != vst3::kResultOk)
      return ::testing::AssertionFailure() << "setActive";
    if (processor_->vtbl->setProcessing(processor_.get(), 1) != vst3::kResultOk)
      return ::testing::AssertionFailure() << "setProcessing";
    return ::testing::AssertionSuccess();
  }

  vst3::tresult Process(vst3::ProcessData* data) {
    return processor_->vtbl->process(processor_.get(), data);
  }
  vst3::tresult SetProcessing(bool on) {
    return processor_->vtbl->setProcessing(processor_.get(), on ? 1 : 0);
  }
  double Get(vst3::ParamID id) {
    return controller_->vtbl->getParamNormalized(controller_.get(), id);
  }
  // The value is normalized, 0 to 1, not in plain units.
  vst3::tresult Set(vst3::ParamID id, double v) {
    return controller_->vtbl->setParamNormalized(controller_.get(), id, v);
  }

  // These pointers stay owned by this object and must not outlive it.
  vst3::IComponent* component() { return component_.get(); }
  vst3::IAudioProcessor* processor() { return processor_.get(); }
  vst3::IEditController* controller() { return controller_.get(); }

 private:
  // Declared first, so it is destroyed last, after the references below.
  std::optional<testhost::Module> module_;
  testhost::Ref<vst3::IPluginFactory> factory_;
  testhost::Ref<vst3::IComponent> component_;
  testhost::Ref<vst3::IAudioProcessor> processor_;
  testhost::Ref<vst3::IEditController> controller_;
};

}  // namespace quarriontest

// Test doubles for the instance layer: a processor whose capabilities and
// failures a test chooses, and a plug-in class that makes it.
#pragma once

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/plugin/base_processor.h"
#include "framework/plugin/plugin.h"

namespace tessel::plugin::testing {

// What a fake processor did, kept by the test after the processor is gone.
struct Probe {
  int initializeCalls = 0;
  double lastRate = 0;
  int32_t lastMaxBlock = 0;
  int terminateCalls = 0;
  int setActiveCalls = 0;
  int setProcessingCalls = 0;
  bool destroyed = false;
  std::vector<HostCall> calls;
  std::vector<std::string> methods() const {
    std::vector<std::string> out;
    for (const HostCall& c : calls) out.emplace_back(c.Method);
    return out;
  }

  // Failures to report (empty: succeed).
  Error initializeError;
  Error terminateError;
  Error setActiveError;
  Error setProcessingError;
  int32_t outputEventCapacity = 0;
  // Name of the operation that throws instead ("initialize", "terminate",
  // "getBuses", "setupProcessing").
  std::string throwIn;
  void maybeThrow(const char* op) const {
    if (throwIn == op) throw std::runtime_error(std::string("boom in ") + op);
  }
};

// A base processor with every capability the instance layer probes for.
class FakeProcessor : public BaseProcessor,
                      public TerminatingProcessor,
                      public ProcessingStateProcessor,
                      public OutputEventCapacityProvider,
                      public HostCallObserver {
 public:
  FakeProcessor(std::shared_ptr<Probe> probe, const bus::Configuration* buses = nullptr)
      : BaseProcessor(buses), probe(std::move(probe)) {}
  ~FakeProcessor() override { probe->destroyed = true; }

  Error Initialize(double rate, int32_t maxBlock) override {
    ++probe->initializeCalls;
    // The first call comes from initialize, later ones from setupProcessing.
    probe->maybeThrow(probe->initializeCalls == 1 ? "initialize" : "setupProcessing");
    probe->lastRate = rate;
    probe->lastMaxBlock = maxBlock;
    if (probe->initializeError) return probe->initializeError;
    return BaseProcessor::Initialize(rate, maxBlock);
  }
  Error SetActive(bool active) override {
    ++probe->setActiveCalls;
    if (probe->setActiveError) return probe->setActiveError;
    return BaseProcessor::SetActive(active);
  }
  Error Terminate() override {
    ++probe->terminateCalls;
    probe->maybeThrow("terminate");
    return probe->terminateError;
  }
  Error SetProcessing(bool) override {
    ++probe->setProcessingCalls;
    return probe->setProcessingError;
  }
  bus::Configuration* GetBuses() override {
    probe->maybeThrow("getBuses");
    return BaseProcessor::GetBuses();
  }
  int32_t OutputEventCapacity(int32_t) override { return probe->outputEventCapacity; }
  void ObserveHostCall(const HostCall& call) override { probe->calls.push_back(call); }

  std::shared_ptr<Probe> probe;
};

// The smallest processor: no capabilities at all.
class PlainProcessor : public BaseProcessor {};

// A class whose processors report to the latest probe.
class FakePlugin : public Plugin {
 public:
  explicit FakePlugin(std::string id, std::string name = "Fake")
      : id_(std::move(id)), name_(std::move(name)) {}
  Info GetInfo() const override { return {id_, name_, "1.0.0", "Test", "Fx"}; }
  std::unique_ptr<Processor> CreateProcessor() const override {
    if (plain) return std::make_unique<PlainProcessor>();
    if (nullProcessor) return nullptr;
    *latest = std::make_shared<Probe>();
    return std::make_unique<FakeProcessor>(*latest);
  }

  // The probe of the processor made last.
  std::shared_ptr<std::shared_ptr<Probe>> latest = std::make_shared<std::shared_ptr<Probe>>();
  bool plain = false;
  bool nullProcessor = false;

 private:
  std::string id_, name_;
};

}  // namespace tessel::plugin::testing

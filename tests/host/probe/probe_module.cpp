// A module built from the framework and the bridge like the product, with
// test classes whose processors count what happens to them. Host tests load
// it with dlopen to watch creation and release from the host's side.
#include "probe/probe_module.h"

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>

#include "bridge/bridge.h"
#include "bridge/module_exports.h"
#include "framework/plugin/base_processor.h"
#include "internal/product/product.h"

namespace {

using tessel::Error;
using namespace tessel::plugin;

// Shared by all processors of this loaded module and never reset, so a test compares readings
// rather than expecting zero. Atomic because a host may create and release on different threads.
std::atomic<int32_t> created{0}, terminated{0}, destroyed{0};

class probeProcessor : public BaseProcessor, public TerminatingProcessor {
 public:
  // Counted at construction, so a processor whose Initialize later throws still shows up in
  // created, and in destroyed once released.
  explicit probeProcessor(int32_t kind) : kind_(kind) { created.fetch_add(1); }
  ~probeProcessor() override { destroyed.fetch_add(1); }

  Error Initialize(double rate, int32_t maxBlock) override {
    if (kind_ == probe::kThrowingInitialize) throw std::runtime_error(probe::kInitializeException);
    return BaseProcessor::Initialize(rate, maxBlock);
  }
  Error Terminate() override {
    // Counted before the failure is chosen, so a refused Terminate raises the counter too.
    terminated.fetch_add(1);
    if (kind_ == probe::kFailingTerminate) return Error::New(probe::kTerminateError);
    return Error();
  }

 private:
  int32_t kind_;
};

class mapperProcessor : public probeProcessor, public MIDIControllerMapper {
 public:
  // The base constructor does the counting; a mapper adds one to created, not two.
  mapperProcessor() : probeProcessor(probe::kMapper) {}
  std::optional<uint32_t> MIDIControllerAssignment(int32_t, int16_t, int16_t) override {
    return std::nullopt;
  }
};

class probeClass : public Plugin {
 public:
  probeClass(int32_t kind, std::string name) : kind_(kind), name_(std::move(name)) {}
  Info GetInfo() const override {
    // The kind doubles as the index into kClassIDs, so it must stay within 0 to kClassCount - 1.
    return {probe::kClassIDs[kind_], name_, "1.0.0", "Tessel", "Fx"};
  }
  std::unique_ptr<Processor> CreateProcessor() const override {
    if (kind_ == probe::kMapper) return std::make_unique<mapperProcessor>();
    return std::make_unique<probeProcessor>(kind_);
  }

 private:
  int32_t kind_;
  std::string name_;
};

// Runs while the library is being loaded, so the classes are registered before dlopen returns to
// the host.
[[gnu::constructor]] void registerProbe() {
  tessel::product::Product p;
  p.Name = "Probe";
  p.Factory = {"Tessel", "https://tessel-audio.org", ""};
  // Keep this order equal to the kind constants, which give the factory order. The second name is
  // 62 + 2 + 1 = 65 bytes.
  p.Classes = {
      std::make_shared<const probeClass>(probe::kPlain, std::string(70, 'a')),
      std::make_shared<const probeClass>(probe::kMapper, std::string(62, 'm') + "\xC3\xA9" + "x"),
      std::make_shared<const probeClass>(probe::kFailingTerminate, "Failing terminate"),
      std::make_shared<const probeClass>(probe::kThrowingInitialize, "Throwing initialize"),
  };
  p.MustRegister();
}

}  // namespace

extern "C" {

// The three loads are separate, so the counts match each other only while no processor is being
// created or released.
[[gnu::visibility("default")]] void probeCounts(probe::Counts* out) {
  *out = {created.load(), terminated.load(), destroyed.load()};
}

}  // extern "C"

// A module of the framework around an echo processor, for host tests of the
// bridge that the plug-in's own sound cannot show. The processor reports what
// it sees through the host's own records: every output sample of channel 0
// holds the length of the block or sub-block it was written in, channel 1
// holds what the Show parameter selects, and every note it receives is sent
// back unchanged. Its parameters also make chosen host calls fail and count
// the terminations it was asked for.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/module_exports.h"
#include "echo/echo_ids.h"
#include "framework/bus/bus.h"
#include "framework/param/builder.h"
#include "framework/param/registry.h"
#include "framework/plugin/plugin.h"
#include "framework/plugin/processor.h"
#include "framework/process/context.h"
#include "internal/product/product.h"

namespace {

using namespace tessel;
using namespace echo;

class echoProcessor final : public plugin::Processor,
                            public plugin::TerminatingProcessor,
                            public plugin::ProcessingStateProcessor,
                            public plugin::ControllerParameterProcessor,
                            public plugin::LatencyChangeProcessor,
                            public plugin::MIDIControllerMapper,
                            public plugin::OutputEventCapacityProvider {
 public:
  echoProcessor() : buses_(bus::Stereo()) {
    buses_.eventBuses.push_back(bus::Info::WithFlag(bus::MediaTypeEvent, bus::DirectionInput, 16,
                                                    "Notes In", bus::TypeMain, true));
    buses_.eventBuses.push_back(bus::Info::WithFlag(bus::MediaTypeEvent, bus::DirectionOutput, 16,
                                                    "Notes Out", bus::TypeMain, true));
    (void)params_.Add({
        param::New(kLevel, "Level").TryBuild().param,
        param::New(kOther, "Other").TryBuild().param,
        param::New(kShow, "Show").Range(0, 2).Steps(2).TryBuild().param,
        param::New(kFail, "Fail").Range(0, 5).Steps(5).TryBuild().param,
        param::New(kLatency, "Latency").Range(0, 1000).Steps(1000).TryBuild().param,
        param::New(kTerminations, "Terminations").Range(0, 100).Steps(100).TryBuild().param,
        param::New(kLongTitle, std::string(200, 'T')).TryBuild().param,
        // 126 units, then a character outside the BMP (a surrogate pair).
        param::New(kPairTitle, std::string(126, 'a') + "\xF0\x9F\x8E\xB8").TryBuild().param,
    });
  }

  // Room for every event a block can bring (one per sample), so that
  // echoing them allocates nothing on the audio thread.
  Error Initialize(double, int32_t maxBlockSize) override {
    events_.reserve(static_cast<std::size_t>(std::clamp(maxBlockSize, 128, 16384)));
    return refuse(kFailInitialize, "initialize");
  }
  int32_t OutputEventCapacity(int32_t maxBlockSize) override { return maxBlockSize; }
  Error SetActive(bool) override { return refuse(kFailSetActive, "set active"); }
  Error SetProcessing(bool) override { return refuse(kFailSetProcessing, "set processing"); }
  Error Terminate() override {
    param::Parameter* count = params_.Get(kTerminations);
    count->SetNormalized(count->Normalize(plainOf(kTerminations) + 1));
    return refuse(kFailTerminate, "terminate");
  }

  void ProcessAudio(process::Context& ctx) override {
    if (fail() == kFailThrow) throw std::runtime_error("echo: thrown from ProcessAudio");
    const int32_t n = ctx.NumSamples();
    float shown = 0;
    switch (plainOf(kShow)) {
      case kShowLevel:
        shown = static_cast<float>(params_.Get(kLevel)->GetNormalized());
        break;
      case kShowProjectSamples:
        shown = static_cast<float>(ctx.Transport->ProjectTimeSamples);
        break;
      case kShowProjectMusic:
        shown = static_cast<float>(ctx.Transport->ProjectTimeMusic);
        break;
    }
    for (std::size_t c = 0; c < ctx.Output.size() && c < 2; ++c) {
      const process::Samples& out = ctx.Output[c];
      const float v = c == 0 ? static_cast<float>(n) : shown;
      for (std::size_t i = 0; i < out.size() && i < static_cast<std::size_t>(n); ++i) out[i] = v;
    }
    events_.clear();
    ctx.InputEvents().AppendAllEvents(events_);
    for (const midi::Event& e : events_) ctx.OutputEvents().Add(e);
  }

  bus::Configuration* GetBuses() override { return &buses_; }
  param::Registry* GetParameters() override { return &params_; }
  int32_t GetLatencySamples() override { return plainOf(kLatency); }
  int32_t GetTailSamples() override { return 0; }

  void ControllerParameterChanged(uint32_t id, double) override {
    if (id == kLatency && latencyChanged_) latencyChanged_();
  }
  void SetLatencyChangeNotifier(std::function<void()> notify) override {
    latencyChanged_ = std::move(notify);
  }
  std::optional<uint32_t> MIDIControllerAssignment(int32_t, int16_t, int16_t controller) override {
    if (controller == 7) return kLevel;
    return std::nullopt;
  }

 private:
  int32_t plainOf(uint32_t id) const {
    return static_cast<int32_t>(std::lround(params_.Get(id)->GetPlain()));
  }
  int fail() const { return plainOf(kFail); }
  Error refuse(int which, const char* what) const {
    if (fail() == kFailThrow && which != kFailSetProcessing && which != kFailTerminate)
      throw std::runtime_error(std::string("echo: thrown from ") + what);
    if (fail() == which) return Error::New(std::string("echo: ") + what + " refused");
    return Error();
  }

  bus::Configuration buses_;
  param::Registry params_;
  std::function<void()> latencyChanged_;
  std::vector<midi::Event> events_;
};

class echoPlugin final : public plugin::Plugin {
 public:
  plugin::Info GetInfo() const override {
    return {"com.maranthe.test.echo", "Echo", "1.0.0", "Maranthe", "Fx"};
  }
  std::unique_ptr<plugin::Processor> CreateProcessor() const override {
    return std::make_unique<echoProcessor>();
  }
};

[[gnu::constructor]] void registerEcho() {
  product::Product p;
  p.Name = "Echo";
  p.Factory = {"Maranthe", "https://maranthe.com", ""};
  p.Classes = {std::make_shared<const echoPlugin>()};
  p.MustRegister();
}

}  // namespace

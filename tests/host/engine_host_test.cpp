// The bass engine heard through a host: the built module loaded with dlopen,
// one instance driven through IComponent, IAudioProcessor and
// IEditController, and its rendered audio measured.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "support/module.h"
#include "support/process_block.h"
#include "support/ref.h"
#include "support/signal.h"
#include "vst3/vst3.h"

namespace {

using testhost::ProcessBlock;
using testhost::Ref;
using testhost::Amplitude;
using testhost::Sine;

// Control IDs and the plain values of the factory programs.
enum : vst3::ParamID {
  kSplitFrequency = 0,
  kSplitOrder = 1,
  kDivider = 2,
  kShape = 3,
  kThreshold = 4,
  kRatio = 5,
  kAttack = 6,
  kRelease = 7,
  kMix = 8,
  kBalance = 9,
  kMode = 10,
};
constexpr double kDefault[11] = {70, 3, 50, 50, -20, 6, 50, 50, 50, 0, 3};
// Entry i goes to the control whose ID is i, so the order must follow the enum: split 1000, order
// 1, ratio 1, attack and release 50, and 0 for everything else, the mix included.
constexpr double kCrossoverOnly[11] = {1000, 1, 0, 0, 0, 1, 50, 50, 0, 0, 0};

// Holds one running instance for the length of a test. Members are destroyed in reverse order of
// declaration, so the interface references go before module_, whose code they call into.
class Instance {
 public:
  // Failures are recorded rather than thrown, so a test must check ok() before it uses the object.
  explicit Instance(double rate, int32_t block = 512) : block_(block) {
    auto m = testhost::Module::Load(testhost::BuiltModulePath());
    if (!m) {
      ADD_FAILURE() << m.error();
      // Leaves the references empty: ok() then answers false and the destructor has nothing to
      // shut down.
      return;
    }
    module_.emplace(std::move(*m));
    module_->Enter();
    factory_ = module_->Factory();
    vst3::PClassInfo info{};
    EXPECT_EQ(factory_->vtbl->getClassInfo(factory_.get(), 0, &info), vst3::kResultOk);
    void* obj = nullptr;
    EXPECT_EQ(factory_->vtbl->createInstance(
                  factory_.get(), reinterpret_cast<const char*>(info.cid.data()),
                  reinterpret_cast<const char*>(vst3::IComponent::iid.data()), &obj),
              vst3::kResultOk);
    // createInstance hands over a reference the caller already owns, so it is adopted rather than
    // counted again. The processor and the controller are then queried from this same object.
    component_ = Ref<vst3::IComponent>::Adopt(static_cast<vst3::IComponent*>(obj));
    processor_ = testhost::Query<vst3::IAudioProcessor>(component_.get());
    controller_ = testhost::Query<vst3::IEditController>(component_.get());
    EXPECT_EQ(component_->vtbl->initialize(component_.get(), nullptr), vst3::kResultOk);
    // The VST3 order matters: initialize first, then the setup while the component is still
    // inactive, then setActive, and setProcessing last.
    auto setup = testhost::MakeSetup(rate, block);
    EXPECT_EQ(processor_->vtbl->setupProcessing(processor_.get(), &setup), vst3::kResultOk);
    EXPECT_EQ(component_->vtbl->setActive(component_.get(), 1), vst3::kResultOk);
    EXPECT_EQ(processor_->vtbl->setProcessing(processor_.get(), 1), vst3::kResultOk);
  }

  ~Instance() {
    // Empty when the module failed to load. Otherwise the calls below undo the constructor's in
    // reverse order.
    if (!component_) return;
    processor_->vtbl->setProcessing(processor_.get(), 0);
    component_->vtbl->setActive(component_.get(), 0);
    component_->vtbl->terminate(component_.get());
  }

  bool ok() const { return component_ && processor_ && controller_; }

  // Takes the value in the control's own units and lets the controller do the scaling. The change
  // goes through the controller alone; Render queues no parameter changes with the audio.
  void SetPlain(vst3::ParamID id, double plain) {
    const double n = controller_->vtbl->plainParamToNormalized(controller_.get(), id, plain);
    EXPECT_EQ(controller_->vtbl->setParamNormalized(controller_.get(), id, n), vst3::kResultOk);
  }
  // Taking the array by reference to its exact size makes the compiler refuse a program that
  // doesn't have eleven values.
  void SetProgram(const double (&values)[11]) {
    for (vst3::ParamID id = 0; id < 11; ++id) SetPlain(id, values[id]);
  }

  vst3::tresult Process(vst3::ProcessData* data) {
    return processor_->vtbl->process(processor_.get(), data);
  }

  // Renders left and right through blocks of the set-up size.
  std::vector<float> Render(const std::vector<float>& left, const std::vector<float>& right,
                            std::vector<float>* rightOut = nullptr) {
    ProcessBlock b(block_);
    // Both outputs take their length from left, so right must hold at least as many samples.
    std::vector<float> outL(left.size()), outR(left.size());
    for (std::size_t at = 0; at < left.size(); at += static_cast<std::size_t>(block_)) {
      // The last block may be shorter: 24000 samples in blocks of 512 make 46 full blocks and one
      // of 448.
      const auto n = std::min<std::size_t>(static_cast<std::size_t>(block_), left.size() - at);
      b.SetNumSamples(static_cast<int32_t>(n));
      std::copy_n(left.begin() + static_cast<std::ptrdiff_t>(at), n, b.Input(0).begin());
      std::copy_n(right.begin() + static_cast<std::ptrdiff_t>(at), n, b.Input(1).begin());
      EXPECT_EQ(Process(b.get()), vst3::kResultOk);
      std::copy_n(b.Output(0).begin(), n, outL.begin() + static_cast<std::ptrdiff_t>(at));
      std::copy_n(b.Output(1).begin(), n, outR.begin() + static_cast<std::ptrdiff_t>(at));
    }
    if (rightOut != nullptr) *rightOut = std::move(outR);
    return outL;
  }

 private:
  int32_t block_;
  // Optional because the module exists only once Load has succeeded inside the constructor's body.
  std::optional<testhost::Module> module_;
  Ref<vst3::IPluginFactory> factory_;
  Ref<vst3::IComponent> component_;
  Ref<vst3::IAudioProcessor> processor_;
  Ref<vst3::IEditController> controller_;
};

TEST(EngineHost, CrossoverOnlyKeepsTheAmplitudeOfSines) {
  for (double rate : {44100.0, 48000.0}) {
    Instance inst(rate);
    ASSERT_TRUE(inst.ok());
    inst.SetProgram(kCrossoverOnly);
    // The list includes 1000, the split itself, where both branches contribute. The sines share
    // one instance, so each starts from the state the previous one left.
    for (double f : {50.0, 300.0, 1000.0, 2500.0, 9000.0}) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, sine " << f);
      const auto in = Sine(f, 0.5, rate, static_cast<std::size_t>(rate / 2));
      std::vector<float> right;
      const auto left = inst.Render(in, in, &right);
      // Flat but for the bass path's 7 Hz DC blocker (0.09 dB off 50 Hz).
      const double want = 0.5 * testhost::DcBlockerGain(7, f, rate);
      // The tolerance is tighter than the DC blocker's effect: at 50 Hz the expected value is
      // about 0.495 rather than 0.5, so the correction in want is needed.
      EXPECT_NEAR(Amplitude(left, f, rate, in.size() / 4), want, 1e-3);
      EXPECT_NEAR(Amplitude(right, f, rate, in.size() / 4), want, 1e-3);
    }
  }
}

// No program is set here, so the test hears the values the instance starts with.
TEST(EngineHost, DefaultProgramAddsAFiftyHertzSubOctaveToAHundredHertzSine) {
  Instance inst(44100);
  ASSERT_TRUE(inst.ok());
  const auto in = Sine(100, 0.5, 44100, 44100);
  const std::vector<float> zeros(in.size(), 0.0f);
  std::vector<float> right;
  const auto left = inst.Render(in, zeros, &right);
  // The sub-octave comes from the mid and reaches both sides; the tone stays
  // on the left. (This test once asked for the tone on the right too: the
  // side's high band was out of phase with the mid's and put it there.)
  const double tone = Amplitude(left, 100, 44100, 11025);
  // Also keeps the relative checks below meaningful, since they would say little about a
  // near-silent tone.
  EXPECT_GT(tone, 0.05);
  EXPECT_LT(Amplitude(right, 100, 44100, 11025), 0.05 * tone);
  // The cast gives both list entries the same type, without which the list's element type can't be
  // deduced: left is const and right is not.
  for (const std::vector<float>* out : {&left, static_cast<const std::vector<float>*>(&right)}) {
    const double sub = Amplitude(*out, 50, 44100, 11025);
    // 75 Hz lies midway between sub-octave and tone, so a low reading there shows a distinct 50 Hz
    // component rather than broadband noise.
    const double between = Amplitude(*out, 75, 44100, 11025);
    EXPECT_GT(sub, 0.1);
    EXPECT_GT(sub, 0.3 * tone);
    EXPECT_LT(between, 0.1 * sub);
  }
}

TEST(EngineHost, BalanceEndsKeepOneBranchDoubled) {
  struct Case {
    double balance;
    double lowGain, highGain;
  };
  for (const Case& c : {Case{-100, 2, 0}, Case{100, 0, 2}}) {
    SCOPED_TRACE(c.balance);
    Instance inst(48000);
    ASSERT_TRUE(inst.ok());
    inst.SetProgram(kCrossoverOnly);
    // These two must follow SetProgram, which writes all eleven controls and would overwrite them.
    inst.SetPlain(kSplitOrder, 4);
    inst.SetPlain(kBalance, c.balance);
    const auto low = Sine(100, 0.25, 48000, 24000), high = Sine(8000, 0.25, 48000, 24000);
    // At balance -100 the 100 Hz sine should come out at 0.25 * 2 = 0.5 and the 8000 Hz one at 0;
    // at 100 the other way round.
    EXPECT_NEAR(Amplitude(inst.Render(low, low), 100, 48000, 4800), 0.25 * c.lowGain, 0.01);
    EXPECT_NEAR(Amplitude(inst.Render(high, high), 8000, 48000, 4800), 0.25 * c.highGain, 0.01);
  }
}

TEST(EngineHost, EqualChannelsGiveEqualOutputsInTheMidModes) {
  for (double mode : {1.0, 3.0}) {
    Instance inst(48000);
    ASSERT_TRUE(inst.ok());
    inst.SetPlain(kMode, mode);
    std::vector<float> in(9600);
    unsigned x = 7;
    for (float& v : in) {
      // Repeatable noise from a generator that relies on unsigned wrap-around. The top 24 bits fit
      // a float exactly and are scaled to -0.5 up to, but not including, 0.5; the first sample is
      // about -0.261.
      x = x * 1664525u + 1013904223u;
      v = static_cast<float>(x >> 8) / (1 << 24) - 0.5f;
    }
    std::vector<float> right;
    const auto left = inst.Render(in, in, &right);
    // Compared exactly, with no tolerance: equal inputs must take identical arithmetic on both
    // sides.
    EXPECT_EQ(left, right) << "mode " << mode;
  }
}

// (Silence once settled to a constant 0.261 under the default program: the
// sub-octave's square wave stood still and its constant part came out as
// DC. It now sounds only while a note does.)
TEST(EngineHost, SilenceStaysSilentUnderTheDefaultProgram) {
  Instance inst(44100);
  ASSERT_TRUE(inst.ok());
  const std::vector<float> zeros(44100, 0.0f);
  std::vector<float> right;
  const auto left = inst.Render(zeros, zeros, &right);
  for (std::size_t i = 0; i < left.size(); ++i) {
    // A bound rather than zero, so a vanishing residue passes. ASSERT stops at the first bad
    // sample instead of reporting up to 44100 of them.
    ASSERT_LT(std::fabs(left[i]), 1e-20f) << "sample " << i;
    ASSERT_EQ(right[i], left[i]) << "sample " << i;
  }
}

TEST(EngineHost, OtherChannelCountsGiveSilence) {
  for (int32_t channels : {1, 6}) {
    SCOPED_TRACE(channels);
    Instance inst(48000);
    ASSERT_TRUE(inst.ok());
    const int32_t n = 256;
    // A constant non-zero input, so that any channel passed through would show in the output.
    std::vector<std::vector<float>> in(channels, std::vector<float>(n, 0.5f));
    std::vector<std::vector<float>> out(channels, std::vector<float>(n, 0.0f));
    std::vector<float*> inPtrs, outPtrs;
    // The pointers are taken once the channel vectors have their final size, so they stay valid
    // through all the rounds.
    for (auto& c : in) inPtrs.push_back(c.data());
    for (auto& c : out) outPtrs.push_back(c.data());
    vst3::AudioBusBuffers inBus{}, outBus{};
    inBus.numChannels = outBus.numChannels = channels;
    inBus.channelBuffers32 = inPtrs.data();
    outBus.channelBuffers32 = outPtrs.data();
    vst3::ProcessData data{};
    data.symbolicSampleSize = vst3::kSample32;
    data.numSamples = n;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    for (int round = 0; round < 3; ++round) {
      EXPECT_EQ(inst.Process(&data), vst3::kResultOk);
      for (const auto& c : out)
        for (float v : c) ASSERT_EQ(v, 0.0f);
    }
  }
}

// Each Linkwitz-Riley branch is 6 dB down at the split, at the host's rate.
TEST(EngineHost, BranchesAreSixDecibelsDownAtTheSplitAtTheHostRate) {
  for (double rate : {48000.0, 96000.0}) {
    for (double split : {70.0, 1000.0}) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, split " << split);
      // Amplitude of one branch (doubled by the balance) for a sine at f.
      const auto branch = [&](double balance, double f) {
        // A fresh instance for each measurement, so no filter state carries over from another
        // frequency or balance.
        Instance inst(rate, 1024);
        // EXPECT because ASSERT returns without a value, which a lambda returning a double can't
        // do.
        EXPECT_TRUE(inst.ok());
        inst.SetProgram(kCrossoverOnly);
        inst.SetPlain(kSplitFrequency, split);
        inst.SetPlain(kSplitOrder, 3);
        inst.SetPlain(kBalance, balance);
        const auto n = static_cast<std::size_t>(rate * 1.5);
        const auto in = Sine(f, 0.5, rate, n);
        // Dividing by 2 undoes the balance's doubling and by 0.5 the input's amplitude, leaving
        // the branch's own gain: a measured 0.5 means 0.5, or 6 dB down.
        return Amplitude(inst.Render(in, in), f, rate, n / 3) / 2 / 0.5;
      };
      for (double balance : {-100.0, 100.0}) {
        const bool low = balance < 0;
        EXPECT_NEAR(branch(balance, split), 0.5, 5e-3);
        // One percent either side of the split, 69.3 and 70.7 for 70. The gain must cross 0.5
        // between them, falling for the low branch and rising for the high one, which a split
        // scaled to the wrong rate would fail.
        const double below = branch(balance, split * 0.99), above = branch(balance, split * 1.01);
        EXPECT_GT(low ? below : above, 0.5);
        EXPECT_LT(low ? above : below, 0.5);
      }
    }
  }
}

}  // namespace

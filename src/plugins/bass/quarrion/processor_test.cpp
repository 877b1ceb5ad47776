/*
 * Drives a processor the way a host does, setting parameters and rendering blocks, and checks the
 * outputs, meters, counters and the engine state behind State(). Most tests build a new processor,
 * initialize it and process at least one Block, because control values reach the engine state only
 * inside ProcessAudio. Tests that skip Initialize cover what holds before an engine state exists.
 * Expected numbers are worked out from rates, decibels and half-lives rather than taken from
 * recorded output.
 */
#include "plugins/bass/quarrion/processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "framework/param/flags.h"
#include "framework/param/registry.h"
#include "framework/process/context.h"
#include "plugins/bass/quarrion/product.h"

namespace quarrion::bass {
namespace {

using tessel::process::Samples;

// A block context over buffers owned by the test, as the framework hands it
// to ProcessAudio.
class Block {
 public:
  // The views are taken in the body, once `in` and `out` have their final sizes. Resizing a
  // channel vector afterwards would leave its view pointing at freed memory; changing samples in
  // place is fine.
  Block(processor& p, int inputs, int outputs, std::size_t n)
      : ctx(tessel::process::ContextSpec{.maxBlockSize = static_cast<int32_t>(n),
                                         .params = p.GetParameters()}),
        in(inputs, std::vector<float>(n, 0.0f)),
        out(outputs, std::vector<float>(n, 0.0f)) {
    for (auto& c : in) inViews.push_back(Samples(c));
    for (auto& c : out) outViews.push_back(Samples(c));
    ctx.Input = inViews;
    ctx.Output = outViews;
    ctx.SetNumSamples(static_cast<int32_t>(n));
  }

  // Puts a known value in the outputs, so that a test for silence can tell cleared buffers from
  // ones never written.
  void Fill(float v) {
    for (auto& c : out) std::fill(c.begin(), c.end(), v);
  }

  tessel::process::Context ctx;
  std::vector<std::vector<float>> in, out;

 private:
  std::vector<Samples> inViews, outViews;
};

// `offset` is the index of the first sample in the whole signal; passing k * block length keeps
// the phase continuous from block to block.
void Sine(std::vector<float>& v, double frequency, double amplitude, double rate,
          std::size_t offset = 0) {
  for (std::size_t i = 0; i < v.size(); ++i)
    v[i] = static_cast<float>(amplitude *
                              std::sin(2 * std::numbers::pi * frequency * (offset + i) / rate));
}

// A NaN counts as not zero, since NaN != 0 holds, so broken output cannot pass for silence.
bool AllZero(const std::vector<std::vector<float>>& chans) {
  for (const auto& c : chans)
    for (float v : c)
      if (v != 0) return false;
  return true;
}

// Then the parameters outside the program bank, in ID order (the LV2 ports
// follow the registry's order, so each new one takes the next port), then
// the meters.
TEST(NewProcessor, RegistersTheElevenControlsInOrderThenThoseOutsideTheBankThenTheMeters) {
  auto p = newProcessor();
  tessel::param::Registry* reg = p->GetParameters();
  ASSERT_EQ(reg->Count(), kControlCount + outsideBankIDs.size() + 3);
  for (int i = 0; i < kControlCount; ++i) {
    // For the bank's controls, index and ID are the same number, which lets newProcessor and the
    // bank use one for the other.
    EXPECT_EQ(reg->GetByIndex(i)->ID, static_cast<uint32_t>(i));
    EXPECT_EQ(reg->GetByIndex(i), p->Controls()[i]);
  }
  EXPECT_EQ(reg->GetByIndex(kControlCount)->ID, kBypassID);
  for (std::size_t i = 0; i < outsideBankIDs.size(); ++i) {
    const tessel::param::Parameter* q = reg->GetByIndex(static_cast<int>(kControlCount + i));
    EXPECT_EQ(q->ID, outsideBankIDs[i]);
    EXPECT_EQ(q->UnitID, q->ID == kHarmonicsID ? kGroupSubOctave : kGroupOutput);
  }
  // The meters are shown, never automated.
  const std::uint32_t meters[] = {kInputLevelID, kOutputLevelID, kGainReductionID};
  const int first = static_cast<int>(kControlCount + outsideBankIDs.size());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(reg->GetByIndex(first + i)->ID, meters[i]);
    // Compared for equality, so a meter with a second flag beside IsReadOnly fails too.
    EXPECT_EQ(reg->GetByIndex(first + i)->Flags, tessel::param::IsReadOnly);
  }
  EXPECT_EQ(p->State(), nullptr);
  for (int d = 0; d < kEditorDials; ++d) EXPECT_EQ(p->EditorWrites(d), 0u);
}

TEST(NewProcessor, BankSlotsStartAtTheFactoryValues) {
  auto p = newProcessor();
  programbank::Bank& bank = p->ProgramBank();
  EXPECT_EQ(bank.Count(), kProgramCount);
  // Two literal values anchor the table. The loop below normalizes with the same call that filled
  // the bank, so it could not notice a wrong factory value.
  EXPECT_NEAR(bank.Value(0, kSplitFrequency), 0.353844, 1e-6);
  EXPECT_EQ(bank.Value(0, kMode), 1.0);
  for (int prog = 0; prog < kProgramCount; ++prog) {
    for (int c = 0; c < kControlCount; ++c) {
      EXPECT_EQ(bank.Value(prog, c),
                p->Controls()[c]->Normalize(factoryValues[prog * kControlCount + c]))
          << "program " << prog << " control " << c;
    }
  }
}

TEST(NewProcessor, FixedAnswers) {
  auto p = newProcessor();
  EXPECT_EQ(p->GetLatencySamples(), 0);
  EXPECT_EQ(p->GetTailSamples(), -1);
  // The processor declares no buses of its own; these come from the base class. ProcessAudio
  // renders only when both sides have two channels.
  const auto* buses = p->GetBuses();
  ASSERT_NE(buses, nullptr);
  ASSERT_EQ(buses->audioBuses.size(), 2u);
  EXPECT_EQ(buses->audioBuses[0].Name, "Stereo In");
  EXPECT_EQ(buses->audioBuses[1].Name, "Stereo Out");
  EXPECT_TRUE(buses->eventBuses.empty());
}

TEST(Effect, CreatesTheEngineProcessor) {
  const effect e;
  const auto info = e.GetInfo();
  EXPECT_EQ(info.ID, "com.maranthe.quarrion");
  EXPECT_EQ(info.Name, "Quarrion");
  EXPECT_EQ(info.Version, "1.0.0");
  EXPECT_EQ(info.Vendor, "Maranthe");
  EXPECT_EQ(info.Category, "Fx|Dynamics");
  auto proc = e.CreateProcessor();
  // CreateProcessor returns a base pointer, so the casts check that the object behind it also
  // takes both kinds of parameter notification.
  EXPECT_NE(dynamic_cast<processor*>(proc.get()), nullptr);
  EXPECT_NE(dynamic_cast<tessel::plugin::AutomationParameterProcessor*>(proc.get()), nullptr);
  EXPECT_NE(dynamic_cast<tessel::plugin::ControllerParameterProcessor*>(proc.get()), nullptr);
}

TEST(ProcessAudio, SilentBeforeInitialize) {
  auto p = newProcessor();
  Block b(*p, 2, 2, 64);
  Sine(b.in[0], 440, 0.5, 48000);
  // Without this the buffers would start at zero and the test would pass even if ProcessAudio
  // returned without writing.
  b.Fill(0.7f);
  p->ProcessAudio(b.ctx);
  EXPECT_TRUE(AllZero(b.out));
}

TEST(ProcessAudio, OtherLayoutsGiveSilence) {
  auto p = newProcessor();
  // An Error converts to true when it carries a failure, so ASSERT_FALSE here means that
  // Initialize succeeded.
  ASSERT_FALSE(p->Initialize(48000, 512));
  struct Layout {
    int in, out;
  };
  // Each pair has at least one side that is not 2. The six-channel cases show that extra channels
  // are cleared too, and the one without inputs that no missing channel is read.
  for (const Layout& l :
       {Layout{1, 1}, Layout{6, 6}, Layout{2, 1}, Layout{1, 2}, Layout{2, 6}, Layout{0, 2}}) {
    SCOPED_TRACE(testing::Message() << l.in << " in, " << l.out << " out");
    Block b(*p, l.in, l.out, 128);
    for (auto& c : b.in) Sine(c, 100, 0.5, 48000);
    b.Fill(0.3f);
    p->ProcessAudio(b.ctx);
    EXPECT_TRUE(AllZero(b.out));
  }
}

TEST(ProcessAudio, ChannelsShorterThanTheCountAreNotOverrun) {
  auto p = newProcessor();
  ASSERT_FALSE(p->Initialize(48000, 512));
  Block b(*p, 2, 2, 32);
  Sine(b.in[0], 100, 0.5, 48000);
  // The count now claims 4096 samples over buffers of 32; ProcessAudio takes the smallest, so 32
  // are rendered. The last check shows that the block was shortened and not dropped.
  b.ctx.SetNumSamples(4096);
  p->ProcessAudio(b.ctx);  // the sanitizer builds see any overrun
  EXPECT_FALSE(AllZero(b.out));
}

TEST(Initialize, RejectsUnusableRatesAndKeepsTheState) {
  auto p = newProcessor();
  ASSERT_FALSE(p->Initialize(44100, 512));
  const bassState* before = p->State();
  struct Case {
    double rate;
    const char* text;
  };
  // Zero and the negative rate fail the sign test, NaN and infinity the finiteness test. The
  // messages also fix how such numbers are spelled.
  for (const Case& c :
       {Case{0, "Quarrion: invalid sample rate 0"},
        Case{-48000, "Quarrion: invalid sample rate -48000"},
        Case{std::numeric_limits<double>::quiet_NaN(), "Quarrion: invalid sample rate NaN"},
        Case{std::numeric_limits<double>::infinity(), "Quarrion: invalid sample rate +Inf"}}) {
    const tessel::Error err = p->Initialize(c.rate, 512);
    EXPECT_EQ(err.Message(), c.text);
    EXPECT_EQ(p->State(), before);
  }
  // The base class gets the rate only after the check has passed, so it still reports the last
  // good one.
  EXPECT_EQ(p->SampleRate(), 44100);
}

TEST(Initialize, DefaultProgramSettingsAt44100) {
  auto p = newProcessor();
  ASSERT_FALSE(p->Initialize(44100, 512));
  Block b(*p, 2, 2, 16);
  // A published state is not configured yet; the settings are derived during the first block, even
  // a silent one.
  p->ProcessAudio(b.ctx);
  const bassState& s = *p->State();
  EXPECT_EQ(s.rate, 44100);
  EXPECT_NEAR(s.frequency, 70, 1e-3);
  EXPECT_EQ(s.order, 3);
  EXPECT_EQ(s.mode, kModeLightMidOnly);
  // Threshold -20 dB, ratio 1 : 6, attack 50 us (2.205 samples) and release
  // 50 ms (2205 samples) at 44100 Hz; the plain values come back from their
  // normalized defaults to about single precision.
  EXPECT_NEAR(s.threshold, 0.1, 1e-12);
  // The gain follows envelope ^ (1 / ratio - 1), here -5/6. Makeup is threshold ^ exponent: 0.1 ^
  // (-5/6) is about 6.81, or 16.7 dB.
  EXPECT_NEAR(s.exponent, 1.0 / 6 - 1, 1e-7);
  EXPECT_NEAR(s.makeup, std::pow(0.1, -5.0 / 6), 1e-6);
  // Both times are half-lives. Attack closes half the distance in 2.205 samples, about 0.27 of it
  // per sample; release multiplies down to half in 2205 samples.
  EXPECT_NEAR(s.attack, 1 - std::pow(0.5, 1 / 2.205), 1e-7);
  EXPECT_NEAR(s.release, std::pow(0.5, 1 / 2205.0), 1e-10);
}

TEST(Initialize, ANewRateRederivesTheFilters) {
  auto p = newProcessor();
  // One processor goes through all three rates, so a coefficient kept from the rate before would
  // show.
  for (double rate : {48000.0, 44100.0, 96000.0}) {
    SCOPED_TRACE(rate);
    ASSERT_FALSE(p->Initialize(rate, 512));
    Block b(*p, 2, 2, 16);
    p->ProcessAudio(b.ctx);
    const bassState& s = *p->State();
    EXPECT_EQ(s.rate, rate);
    linkwitzriley::Cut want;
    // Designed from the frequency the state itself holds, so that rounding in the control's value
    // cannot disturb the exact comparison below.
    want.ConfigureInputGain(s.frequency, rate, 3, false);
    EXPECT_EQ(s.channels[1].low[0].gain(), want.gain());
    // 50 ms is 0.05 * rate samples, 2400 at 48000 Hz, and the release must reach one half after
    // that many at every rate.
    EXPECT_NEAR(std::pow(s.release, 0.05 * rate), 0.5, 1e-6);
  }
}

TEST(SetActive, ActivationRestartsTheEngineDeactivationKeepsIt) {
  auto p = newProcessor();
  ASSERT_FALSE(p->Initialize(44100, 512));
  Block b(*p, 2, 2, 4410);
  Sine(b.in[0], 60, 0.5, 44100);
  b.in[1] = b.in[0];
  p->ProcessAudio(b.ctx);
  const bassState* running = p->State();
  // Shows that the engine has really moved, so the zero peak after activation proves a restart.
  EXPECT_NE(running->channels[0].peak, 0);
  EXPECT_FALSE(p->SetActive(false));
  EXPECT_EQ(p->State(), running);
  EXPECT_FALSE(p->SetActive(true));
  const bassState* fresh = p->State();
  // Comparing addresses works because publish() keeps the replaced state alive: the new one cannot
  // be given the same memory.
  EXPECT_NE(fresh, running);
  // No block has run since the activation, so the order is still unset.
  EXPECT_EQ(fresh->order, 0);
  EXPECT_EQ(fresh->rate, 44100);
  for (const channel& ch : fresh->channels) {
    EXPECT_EQ(ch.phase, 1);
    EXPECT_EQ(ch.polarity, 1);
    EXPECT_EQ(ch.peak, 0);
  }
  // The first negative-going zero crossing after it flips the phase to -1.
  Block one(*p, 2, 2, 1);
  // Blocks of one sample let the loop read the phase after every sample; 1 is the fresh state's
  // value checked above.
  float last = 1;
  bool flipped = false;
  for (std::size_t i = 0; i < 4410 && !flipped; ++i) {
    // The 4410 samples hold six whole periods of 735, so wrapping round makes no jump. Sample 1000
    // lies 265 into a period, on the positive half; the input itself turns negative at i = 103.
    one.in[0][0] = one.in[1][0] = b.in[0][(i + 1000) % 4410];
    p->ProcessAudio(one.ctx);
    const float ph = p->State()->channels[0].phase;
    if (ph != last) {
      EXPECT_EQ(ph, -1);
      flipped = true;
    }
  }
  EXPECT_TRUE(flipped);
}

TEST(ProcessAudio, ControlsTakeEffectAtTheNextBlock) {
  auto p = newProcessor();
  ASSERT_FALSE(p->Initialize(44100, 512));
  Block b(*p, 2, 2, 256);
  p->ProcessAudio(b.ctx);
  EXPECT_EQ(p->State()->balance[0], 1);
  // Setting the parameter leaves the state alone until the next ProcessAudio call, which moves the
  // balance fully to the second weight: 0 and 2.
  p->Controls()[kBalance]->SetNormalized(1);
  p->ProcessAudio(b.ctx);
  EXPECT_EQ(p->State()->balance[0], 0);
  EXPECT_EQ(p->State()->balance[1], 2);
}

TEST(EditorWrites, OnlySplitFrequencyAndThresholdCount) {
  auto p = newProcessor();
  // Threshold is written once through each path, Split Frequency once through automation, hence 2
  // and 1. The other three writes must leave no trace, and invalidateEditorDials then adds one to
  // both.
  p->ControllerParameterChanged(kThreshold, 0.3);
  p->ControllerParameterChanged(kRatio, 0.3);
  p->AutomationParameterChanged(kSplitFrequency, 0.1);
  p->AutomationParameterChanged(kThreshold, 0.1);
  p->AutomationParameterChanged(kMode, 0.1);
  p->ControllerParameterChanged(kProgramSelectorID, 0.1);
  EXPECT_EQ(p->EditorWrites(kSplitFrequency), 1u);
  EXPECT_EQ(p->EditorWrites(kThreshold), 2u);
  for (int d : {1, 2, 3, 5, 6, 7, 8, 9}) EXPECT_EQ(p->EditorWrites(d), 0u) << d;
  p->invalidateEditorDials();
  EXPECT_EQ(p->EditorWrites(kSplitFrequency), 2u);
  EXPECT_EQ(p->EditorWrites(kThreshold), 3u);
}

}  // namespace
}  // namespace quarrion::bass

namespace quarrion::bass {
namespace {

// The meters as a host or the editor reads them: plain values of the
// read-only parameters.
double meter(processor& p, std::uint32_t id) { return p.GetParameters()->Get(id)->GetPlain(); }

TEST(Meters, FollowABassSignalAndFallAtTwentyDecibelsASecondInSilence) {
  auto p = newProcessor();
  constexpr double kRate = 48000;
  constexpr std::size_t kBlock = 480;  // 10 ms
  ASSERT_FALSE(p->Initialize(kRate, kBlock));
  Block b(*p, 2, 2, kBlock);
  // Silent at first.
  EXPECT_EQ(meter(*p, kInputLevelID), -60);
  EXPECT_EQ(meter(*p, kOutputLevelID), -60);
  EXPECT_EQ(meter(*p, kGainReductionID), 0);
  // Half a second of 60 Hz at -6 dBFS, above the default -20 dB threshold.
  for (std::size_t k = 0; k < 50; ++k) {
    // Fifty blocks of 480 are 24000 samples, half a second. A half period is 400 samples, so each
    // block contains a full peak of 0.5.
    for (auto& c : b.in) Sine(c, 60, 0.5, kRate, k * kBlock);
    p->ProcessAudio(b.ctx);
  }
  EXPECT_NEAR(meter(*p, kInputLevelID), -6.02, 0.05);
  EXPECT_GT(meter(*p, kOutputLevelID), -20);
  // Bounds are wide on purpose: 13.98 dB over the threshold at 1 : 6 would give about 11.7 dB for
  // a steady level, but the compressor's envelope is not the input's peak.
  const double reduction = meter(*p, kGainReductionID);
  EXPECT_GT(reduction, 3);
  EXPECT_LT(reduction, 24);
  // Then silence: the input's shown peak falls 0.2 dB a block, whatever
  // the block is.
  for (auto& c : b.in) std::fill(c.begin(), c.end(), 0.0f);
  for (int k = 0; k < 25; ++k) p->ProcessAudio(b.ctx);
  // 25 blocks of 10 ms at 20 dB a second make 5 dB.
  EXPECT_NEAR(meter(*p, kInputLevelID), -6.02 - 5, 0.05);
  for (int k = 0; k < 500; ++k) p->ProcessAudio(b.ctx);
  // Another 500 blocks would fall 100 dB, so the meter has to stop at its floor of -60.
  EXPECT_EQ(meter(*p, kInputLevelID), -60);
  // The output shows what the engine gives in silence, whatever it is.
  float out = 0;
  for (const auto& c : b.out)
    for (float v : c) out = std::max(out, std::fabs(v));
  // If the output is exactly zero the logarithm is minus infinity, and max turns it into the
  // floor.
  EXPECT_NEAR(meter(*p, kOutputLevelID), std::max(-60.0, 20 * std::log10(static_cast<double>(out))),
              1e-3);
  EXPECT_EQ(p->Overs(0), 0u);
}

TEST(Meters, CountOversAtInputAndOutputAndIgnoreSamplesThatAreNotNumbers) {
  auto p = newProcessor();
  ASSERT_FALSE(p->Initialize(48000, 64));
  Block b(*p, 2, 2, 64);
  // Placed in the second channel, so both the NaN here and the over below also show that the peak
  // covers more than the left side.
  b.in[1][10] = std::numeric_limits<float>::quiet_NaN();
  p->ProcessAudio(b.ctx);
  EXPECT_EQ(p->Overs(0), 0u);
  EXPECT_EQ(meter(*p, kInputLevelID), -60);
  b.in[1][10] = 1.5f;  // +3.5 dBFS
  p->ProcessAudio(b.ctx);
  // One sample over full scale makes one over for the block. The level shows it in the same block,
  // as a rise is not smoothed.
  EXPECT_EQ(p->Overs(0), 1u);
  EXPECT_NEAR(meter(*p, kInputLevelID), 20 * std::log10(1.5), 1e-4);
}

TEST(Meters, AreReadOnlyAndLeftOutOfTheState) {
  auto p = newProcessor();
  ASSERT_FALSE(p->Initialize(48000, 64));
  Block b(*p, 2, 2, 64);
  std::fill(b.in[0].begin(), b.in[0].end(), 0.5f);
  p->ProcessAudio(b.ctx);
  // Read-only binds the host's side; the processor still writes the meter, which has to have moved
  // off its floor here.
  ASSERT_GT(meter(*p, kInputLevelID), -60);
  for (std::uint32_t id : {kInputLevelID, kOutputLevelID, kGainReductionID}) {
    const tessel::param::Parameter* m = p->GetParameters()->Get(id);
    EXPECT_EQ(m->Flags & tessel::param::CanAutomate, 0u) << m->Name;
    EXPECT_NE(m->Flags & tessel::param::IsReadOnly, 0u) << m->Name;
  }
}

}  // namespace
}  // namespace quarrion::bass

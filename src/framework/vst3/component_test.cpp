/*
 * Drives componentImpl by direct calls and checks what reaches the processor, what the process
 * context holds afterwards and which error comes back. Instance wraps a fake processor that shares
 * a Probe with the test: the probe records the host calls and holds the errors the processor is to
 * answer with. An Error converts to true when it carries a failure, so ASSERT_FALSE around a call
 * means that it succeeded, while a Result converts to true when it carries a value. Setup,
 * activation and processing change state that later calls read, so the steps within a test depend
 * on their order.
 */
#include "framework/vst3/component.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "framework/bus/bus.h"
#include "framework/process/context.h"
#include "framework/vst3/fakes_test.h"

namespace tessel::plugin {
namespace {

using testing::FakeProcessor;
using testing::Probe;

// The probe is declared before the component because members are built in declaration order and
// the component's initializer passes the probe on. The processor itself moves into the component,
// so the shared probe is how a test steers and watches it.
struct Instance {
  explicit Instance(const bus::Configuration* buses = nullptr)
      : probe(std::make_shared<Probe>()),
        component(std::make_unique<FakeProcessor>(probe, buses)) {}
  std::shared_ptr<Probe> probe;
  componentImpl component;
};

ProcessSetup setup(double rate, int32_t maxBlock) {
  ProcessSetup s;
  s.SampleRate = rate;
  s.MaxSamplesPerBlock = maxBlock;
  return s;
}

// A context exists before Initialize and SetupProcessing have run, built for 8192 samples. Buses
// is still null at this point, and the sample rate is 0 because no host has given one.
TEST(Component, StartsWithAContextForTheDefaultBlockSizeAndNoBuses) {
  Instance in;
  process::Context* ctx = in.component.context();
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->workBuffer.size(), 8192u);
  EXPECT_EQ(ctx->tempBuffer.size(), 8192u);
  EXPECT_EQ(ctx->paramChanges.size(), 8192u);
  EXPECT_EQ(ctx->Buses, nullptr);
  EXPECT_EQ(ctx->params, in.component.processor()->GetParameters());
  EXPECT_EQ(in.component.maxBlockSize(), 8192);
  EXPECT_EQ(in.component.sampleRate(), 0);
}

TEST(Component, FollowsTheHostSequenceAndTracesEachCall) {
  Instance in;
  ProcessSetup s = setup(44100, 512);
  // Initialize starts the processor with 48000 and 8192, before the host has named any values.
  // SetupProcessing then initializes it again with the host's 44100 and 512.
  ASSERT_FALSE(in.component.Initialize(nullptr));
  EXPECT_EQ(in.probe->lastRate, 48000);
  EXPECT_EQ(in.probe->lastMaxBlock, 8192);
  ASSERT_FALSE(in.component.SetupProcessing(&s));
  EXPECT_EQ(in.probe->lastRate, 44100);
  EXPECT_EQ(in.probe->lastMaxBlock, 512);
  EXPECT_EQ(in.component.sampleRate(), 44100);
  ASSERT_FALSE(in.component.SetActive(true));
  ASSERT_FALSE(in.component.SetProcessing(true));
  EXPECT_TRUE(in.component.processing());
  ASSERT_FALSE(in.component.SetProcessing(false));
  EXPECT_FALSE(in.component.processing());
  ASSERT_FALSE(in.component.SetActive(false));
  ASSERT_FALSE(in.component.Terminate());

  const std::vector<std::string> want = {
      "IComponent.initialize",         "IAudioProcessor.setupProcessing", "IComponent.setActive",
      "IAudioProcessor.setProcessing", "IAudioProcessor.setProcessing",   "IComponent.setActive",
      "IComponent.terminate",
  };
  // The comparison is exact, so the getters used above, sampleRate() and processing(), must not
  // add entries to the trace.
  EXPECT_EQ(in.probe->methods(), want);
  // Entry 1 is setupProcessing, with the block size as its integer and the rate as its float.
  // Entries 2 and 5 are the two setActive calls, which carry 1 for on and 0 for off.
  const HostCall& setupCall = in.probe->calls[1];
  EXPECT_EQ(setupCall.Int[0], 512);
  EXPECT_EQ(setupCall.Float, 44100);
  EXPECT_EQ(in.probe->calls[2].Int[0], 1);
  EXPECT_EQ(in.probe->calls[5].Int[0], 0);
}

TEST(Component, SetupSizesTheContextFromTheMaximumBlock) {
  // Zero and negative sizes keep the default 8192. The change queue follows the block size only
  // between 128 and 16384: a block of 64 still gets 128 entries and one of 100000 gets 16384,
  // while the work buffer takes the full block size.
  const struct {
    int32_t maxBlock;
    int32_t kept;  // block size after the call
    size_t changes;
  } cases[] = {
      {0, 8192, 8192}, {-5, 8192, 8192}, {64, 64, 128}, {512, 512, 512}, {100000, 100000, 16384},
  };
  for (const auto& c : cases) {
    Instance in;
    ASSERT_FALSE(in.component.Initialize(nullptr));
    process::Context* before = in.component.context();
    ProcessSetup s = setup(48000, c.maxBlock);
    ASSERT_FALSE(in.component.SetupProcessing(&s)) << c.maxBlock;
    process::Context* ctx = in.component.context();
    // Setup swaps in a new context even when the size stays at 8192, as in the first two cases, so
    // a pointer fetched before a setup is not the current one after it.
    EXPECT_NE(ctx, before);
    EXPECT_EQ(in.component.maxBlockSize(), c.kept) << c.maxBlock;
    EXPECT_EQ(ctx->workBuffer.size(), static_cast<size_t>(c.kept)) << c.maxBlock;
    EXPECT_EQ(ctx->paramChanges.size(), c.changes) << c.maxBlock;
    EXPECT_EQ(ctx->changeCount, 0);
    EXPECT_EQ(ctx->params, in.component.processor()->GetParameters());
  }
}

TEST(Component, SetupGivesEveryAudioBusAViewSharingItsActivation) {
  Instance in;
  ASSERT_FALSE(in.component.Initialize(nullptr));
  ProcessSetup s = setup(48000, 256);
  ASSERT_FALSE(in.component.SetupProcessing(&s));
  process::Context* ctx = in.component.context();
  ASSERT_NE(ctx->Buses, nullptr);
  ASSERT_EQ(ctx->Buses->InputBuses.size(), 1u);
  ASSERT_EQ(ctx->Buses->OutputBuses.size(), 1u);
  EXPECT_EQ(ctx->Buses->BusConfig, in.component.processor()->GetBuses());
  EXPECT_EQ(ctx->noteOutputBus, nullptr);
  // Room for two channels is reserved during setup, so that a stereo block can fill the channel
  // lists without allocating.
  EXPECT_GE(ctx->blockInput.capacity(), 2u);
  EXPECT_GE(ctx->blockOutput.capacity(), 2u);
  // The bus is switched off after the context was built, and the context's view shows it at once:
  // the view refers to the live bus info and needs no second setup.
  ASSERT_FALSE(in.component.ActivateBus(bus::MediaTypeAudio, bus::DirectionOutput, 0, false));
  EXPECT_FALSE(ctx->Buses->OutputBuses[0].BusInfo->Active());
  EXPECT_TRUE(ctx->Buses->InputBuses[0].BusInfo->Active());
}

TEST(Component, EventOutputBusSizesTheOutputQueue) {
  bus::Configuration config = bus::Stereo();
  config.eventBuses.push_back(bus::Info::WithFlag(bus::MediaTypeEvent, bus::DirectionOutput, 16,
                                                  "Notes", bus::TypeMain, true));
  // The processor's wish counts only above a floor of 128 events: 0 and 50 both end at 128 or
  // more, and 500 raises the capacity to at least 500.
  const struct {
    int32_t wanted;
    size_t capacity;
  } cases[] = {{0, 128}, {50, 128}, {500, 500}};
  for (const auto& c : cases) {
    Instance in(&config);
    in.probe->outputEventCapacity = c.wanted;
    ASSERT_FALSE(in.component.Initialize(nullptr));
    ProcessSetup s = setup(48000, 256);
    ASSERT_FALSE(in.component.SetupProcessing(&s));
    process::Context* ctx = in.component.context();
    ASSERT_NE(ctx->noteOutputBus, nullptr);
    EXPECT_EQ(ctx->noteOutputBus->Name, "Notes");
    EXPECT_GE(ctx->OutputEvents().Capacity(), c.capacity) << c.wanted;
    EXPECT_GE(ctx->outputEvents.capacity(), c.capacity) << c.wanted;
  }
}

TEST(Component, FailedInitializeInSetupKeepsTheContextButStoresRateAndBlock) {
  Instance in;
  ASSERT_FALSE(in.component.Initialize(nullptr));
  process::Context* before = in.component.context();
  // The error is planted only after the first Initialize has succeeded, so it hits the second
  // initialization, the one SetupProcessing makes.
  in.probe->initializeError = Error::New("no memory for delay lines");
  ProcessSetup s = setup(96000, 1024);
  Error err = in.component.SetupProcessing(&s);
  EXPECT_EQ(err.Message(), "setup processing: initialize processor: no memory for delay lines");
  // Wrapping puts the step names in front of the message but keeps the cause, so Is still finds
  // the processor's own error.
  EXPECT_TRUE(Is(err, in.probe->initializeError));
  EXPECT_EQ(in.component.context(), before);
  EXPECT_EQ(in.component.sampleRate(), 96000);
  EXPECT_EQ(in.component.maxBlockSize(), 1024);
  EXPECT_EQ(in.component.SetupProcessing(nullptr).Message(), "setup processing: nil process setup");
}

// Without a limit the context for INT32_MAX samples would take 16 GiB of
// scratch buffers, written through, and the host process with it.
TEST(Component, BlockSizesBeyondTheLimitAreRefusedAndChangeNothing) {
  Instance in;
  ASSERT_FALSE(in.component.Initialize(nullptr));
  ProcessSetup first = setup(44100, 256);
  ASSERT_FALSE(in.component.SetupProcessing(&first));
  process::Context* before = in.component.context();
  // The first size is one past the limit, 1048577. Rate and block size must stay at 44100 and 256,
  // unlike after a failed processor initialization, because the size is refused before anything is
  // stored.
  for (int32_t maxBlock : {kMaxSetupBlockSize + 1, std::numeric_limits<int32_t>::max()}) {
    ProcessSetup s = setup(96000, maxBlock);
    EXPECT_EQ(in.component.SetupProcessing(&s).Message(),
              "setup processing: maximum block size " + std::to_string(maxBlock) + " exceeds 1048576");
    EXPECT_EQ(in.component.context(), before);
    EXPECT_EQ(in.component.sampleRate(), 44100);
    EXPECT_EQ(in.component.maxBlockSize(), 256);
  }
  // The limit itself is still accepted.
  ProcessSetup largest = setup(48000, kMaxSetupBlockSize);
  ASSERT_FALSE(in.component.SetupProcessing(&largest));
  EXPECT_EQ(in.component.context()->workBuffer.size(), static_cast<size_t>(kMaxSetupBlockSize));
}

TEST(Component, FailedInitializeLeavesTheBusesUnfixed) {
  Instance in;
  in.probe->initializeError = Error::New("refused");
  EXPECT_EQ(in.component.Initialize(nullptr).Message(), "refused");
  // Bus answers still come from the processor; activation needs initialize.
  EXPECT_EQ(in.component.GetBusCount(bus::MediaTypeAudio, bus::DirectionInput), 1);
  // The bus exists, as the count of 1 shows, yet activation reports it as not found because the
  // failed Initialize left no fixed bus list to activate in.
  EXPECT_TRUE(Is(in.component.ActivateBus(bus::MediaTypeAudio, bus::DirectionInput, 0, false),
                 bus::ErrBusNotFound()));
}

TEST(Component, FailedTerminateIsAskedAgainUntilItSucceeds) {
  Instance in;
  in.probe->terminateError = Error::New("worker still running");
  EXPECT_EQ(in.component.Terminate().Message(), "worker still running");
  // A failed terminate is not remembered as done, so this call asks the processor again. After the
  // first success the component stops asking: two failures and one success make 3, and the fourth
  // call adds nothing.
  EXPECT_TRUE(in.component.Terminate());
  EXPECT_EQ(in.probe->terminateCalls, 2);
  in.probe->terminateError = Error();
  EXPECT_FALSE(in.component.Terminate());
  EXPECT_FALSE(in.component.Terminate());
  EXPECT_EQ(in.probe->terminateCalls, 3);
}

TEST(Component, ProcessorWithoutTerminateTerminatesQuietly) {
  componentImpl c(std::make_unique<testing::PlainProcessor>());
  EXPECT_FALSE(c.Terminate());
  EXPECT_FALSE(c.Terminate());
}

TEST(Component, DeactivationClearsTheBlockCounters) {
  Instance in;
  process::Context* ctx = in.component.context();
  // The counters and queues are filled by hand, since no block runs here. Activation must leave
  // them alone; only deactivation clears them.
  ctx->changeCount = 3;
  ctx->coalescedCount = 2;
  ctx->droppedCount = 1;
  ctx->InputEvents().Add(midi::Event{});
  ctx->OutputEvents().Add(midi::Event{});
  ASSERT_FALSE(in.component.SetActive(true));
  EXPECT_EQ(ctx->changeCount, 3);
  in.probe->setActiveError = Error::New("cannot stop");
  // The processor's refusal is returned to the caller, but the clearing happens all the same.
  EXPECT_EQ(in.component.SetActive(false).Message(), "cannot stop");
  EXPECT_EQ(ctx->changeCount, 0);
  EXPECT_EQ(ctx->coalescedCount, 0);
  EXPECT_EQ(ctx->droppedCount, 0);
  EXPECT_EQ(ctx->InputEvents().Len(), 0u);
  EXPECT_EQ(ctx->OutputEvents().Len(), 0u);
}

TEST(Component, RefusedSetProcessingKeepsTheFlag) {
  Instance in;
  in.probe->setProcessingError = Error::New("not ready");
  EXPECT_EQ(in.component.SetProcessing(true).Message(), "not ready");
  EXPECT_FALSE(in.component.processing());
  in.probe->setProcessingError = Error();
  ASSERT_FALSE(in.component.SetProcessing(true));
  EXPECT_TRUE(in.component.processing());
  // The refused call reached the processor too, so both count; the flag changes only once the
  // processor has agreed.
  EXPECT_EQ(in.probe->setProcessingCalls, 2);
}

TEST(Component, BusInfoOfTheStereoLayout) {
  Instance in;
  ASSERT_FALSE(in.component.Initialize(nullptr));
  Result<BusInfo> out = in.component.GetBusInfo(bus::MediaTypeAudio, bus::DirectionOutput, 0);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->Name, "Stereo Out");
  EXPECT_EQ(out->ChannelCount, 2);
  EXPECT_EQ(out->BusType, bus::TypeMain);
  EXPECT_EQ(out->Flags, 1u);
  // Deactivating does not change the default flag.
  ASSERT_FALSE(in.component.ActivateBus(bus::MediaTypeAudio, bus::DirectionOutput, 0, false));
  EXPECT_EQ(in.component.GetBusInfo(bus::MediaTypeAudio, bus::DirectionOutput, 0)->Flags, 1u);
  // Index 1 lies past the single stereo output and the layout has no event buses. A media type
  // that does not exist, 2, counts as having no buses rather than as an error.
  EXPECT_FALSE(in.component.GetBusInfo(bus::MediaTypeAudio, bus::DirectionOutput, 1));
  EXPECT_FALSE(in.component.GetBusInfo(bus::MediaTypeEvent, bus::DirectionInput, 0));
  EXPECT_EQ(in.component.GetBusCount(bus::MediaTypeEvent, bus::DirectionInput), 0);
  EXPECT_EQ(in.component.GetBusCount(2, bus::DirectionInput), 0);
}

TEST(Component, ArrangementFollowsTheChannelCount) {
  // Up to 8 channels the values are speaker bit masks, such as 51 = 0b110011 for 4 channels. From
  // 9 on the lowest n bits are set, so 9 gives 511. From 64 on all bits are set, because a 64-bit
  // value cannot be shifted by 64.
  const struct {
    int32_t channels;
    uint64_t arrangement;
  } cases[] = {
      {0, 0},
      {1, 0x80000},
      {2, 3},
      {3, 7},
      {4, 51},
      {5, 55},
      {6, 63},
      {7, 1591},
      {8, 1599},
      {9, 511},
      {63, (uint64_t{1} << 63) - 1},
      {64, ~uint64_t{0}},
      {100, ~uint64_t{0}},
  };
  for (const auto& c : cases) {
    bus::Configuration config;
    config.audioBuses.push_back(bus::Info::WithFlag(bus::MediaTypeAudio, bus::DirectionOutput,
                                                    c.channels, "out", bus::TypeMain, true));
    Instance in(&config);
    Result<uint64_t> a = in.component.GetBusArrangement(bus::DirectionOutput, 0);
    ASSERT_TRUE(a) << c.channels;
    EXPECT_EQ(*a, c.arrangement) << c.channels;
  }
  Instance in;
  EXPECT_TRUE(
      Is(in.component.GetBusArrangement(bus::DirectionInput, 1).error(), bus::ErrBusNotFound()));
}

TEST(Component, AcceptsOnlyTheDeclaredArrangements) {
  Instance in;
  const uint64_t stereo = 3, mono = 0x80000;
  // Both the number of buses and the arrangement of each must match the stereo layout; a bus too
  // many is refused like one too few.
  const struct {
    std::vector<uint64_t> inputs, outputs;
    bool ok;
  } cases[] = {
      {{stereo}, {stereo}, true},          {{mono}, {stereo}, false}, {{stereo}, {mono}, false},
      {{stereo, stereo}, {stereo}, false}, {{}, {stereo}, false},     {{stereo}, {}, false},
  };
  for (const auto& c : cases) {
    Error err = in.component.SetBusArrangements(c.inputs, c.outputs);
    EXPECT_EQ(!err, c.ok) << c.inputs.size() << " " << c.outputs.size();
    if (err) {
      EXPECT_TRUE(Is(err, ErrInvalidArgument()));
    }
  }
}

TEST(Component, OnlyThirtyTwoBitSamples) {
  Instance in;
  // In VST 3, size 0 stands for 32-bit samples and 1 for 64-bit.
  EXPECT_FALSE(in.component.CanProcessSampleSize(0));
  for (int32_t size : {1, 2, -1}) {
    EXPECT_TRUE(Is(in.component.CanProcessSampleSize(size), ErrNotImplemented())) << size;
  }
}

TEST(Component, LatencyAndTailAreTheProcessors) {
  // The tail of -1 shows that the component passes the processor's answer on without clamping
  // negative values.
  struct tailed : testing::PlainProcessor {
    int32_t GetLatencySamples() override { return 64; }
    int32_t GetTailSamples() override { return -1; }
  };
  componentImpl c(std::make_unique<tailed>());
  EXPECT_EQ(c.GetLatencySamples(), 64);
  EXPECT_EQ(c.GetTailSamples(), -1);
}

}  // namespace
}  // namespace tessel::plugin

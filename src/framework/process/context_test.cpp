/*
 * Checks the sizes a context is built with, its bus views, the block length fallback and the
 * sorting of parameter changes. The tests go through NewContext, then set the public fields
 * directly, as a format's processing bridge would, and read the results back. No host or processor
 * is involved.
 */
#include "framework/process/context.h"

#include <gtest/gtest.h>

#include <random>

#include "framework/bus/bus.h"

namespace tessel::process {
namespace {

// Covers both bounds and the range between: -5 and 64 rise to 128, 8192 passes through, 100000 is
// cut to 16384. The work buffer has no such bounds, so 64 gives 64 samples and -5 gives none.
TEST(ContextTest, ParameterChangeCapacityFollowsBlockSizeWithinBounds) {
  const struct {
    int32_t maxBlock;
    std::size_t want;
  } cases[] = {{-5, 128},    {0, 128},       {64, 128},      {128, 128},
               {8192, 8192}, {16384, 16384}, {100000, 16384}};
  for (const auto& c : cases) {
    EXPECT_EQ(ParameterChangeCapacity(c.maxBlock), c.want) << c.maxBlock;
    ContextSpec spec;
    spec.maxBlockSize = c.maxBlock;
    auto ctx = NewContext(spec);
    EXPECT_EQ(ctx->paramChanges.size(), c.want) << c.maxBlock;
    EXPECT_EQ(ctx->workBuffer.size(), static_cast<std::size_t>(std::max(c.maxBlock, 0)));
  }
}

TEST(ContextTest, BuildsRoomForDeclaredChannelsAndBusViews) {
  bus::Configuration config = bus::Stereo();
  // A mono side input next to the stereo pair makes three input channels in two buses, so a total
  // over all buses can be told from the first bus's count.
  config.audioBuses.push_back(
      bus::Info::WithFlag(bus::MediaTypeAudio, bus::DirectionInput, 1, "Side", bus::TypeAux, true));
  config.eventBuses.push_back(
      bus::Info::WithFlag(bus::MediaTypeEvent, bus::DirectionInput, 16, "In", bus::TypeMain, true));
  config.eventBuses.push_back(bus::Info::WithFlag(bus::MediaTypeEvent, bus::DirectionOutput, 16,
                                                  "Out", bus::TypeMain, true));
  ContextSpec spec;
  spec.maxBlockSize = 256;
  SetBusLayout(spec, &config);
  ASSERT_NE(spec.noteOutputBus, nullptr);
  EXPECT_EQ(spec.noteOutputBus->Name, "Out");
  ASSERT_NE(spec.noteInputBus, nullptr);
  EXPECT_EQ(spec.noteInputBus->Name, "In");
  // Set after SetBusLayout, which does not touch this field.
  spec.outputEventCapacity = 500;
  auto ctx = NewContext(spec);
  ASSERT_NE(ctx->Buses, nullptr);
  EXPECT_EQ(ctx->Buses->context, ctx.get());
  EXPECT_EQ(ctx->Buses->BusConfig, &config);
  EXPECT_EQ(ctx->Buses->InputBuses[1].BusInfo->Name, "Side");
  // The views share the live activation flag.
  ASSERT_TRUE(config.SetBusActive(bus::MediaTypeAudio, bus::DirectionInput, 1, false).ok());
  EXPECT_FALSE(ctx->Buses->InputBuses[1].BusInfo->Active());
  EXPECT_EQ(ctx->Buses->InputBuses.size(), 2u);
  EXPECT_EQ(ctx->Buses->OutputBuses.size(), 1u);
  EXPECT_GE(ctx->blockInput.capacity(), 3u);
  EXPECT_GE(ctx->chunkInput.capacity(), 3u);
  EXPECT_GE(ctx->blockOutput.capacity(), 2u);
  EXPECT_GE(ctx->OutputEvents().Capacity(), 500u);
  EXPECT_GE(ctx->outputEvents.capacity(), 500u);
  EXPECT_EQ(ctx->sampleIn.size(), 0u);
  EXPECT_GE(ctx->sampleIn.capacity(), maxScratchChannels);
  EXPECT_GE(ctx->eventScratch.capacity(), eventScratchCapacity);
  // Room for one host event per sample, in the block's list and the queue.
  EXPECT_EQ(ctx->eventCapacity, 256u);
  EXPECT_GE(ctx->blockEvents.capacity(), 256u);
  EXPECT_GE(ctx->InputEvents().Capacity(), 256u);

  // Without a configuration there are no bus views, and without a note input bus no host events
  // are accepted.
  ContextSpec bare;
  EXPECT_EQ(NewContext(bare)->Buses, nullptr);
  EXPECT_EQ(NewContext(bare)->eventCapacity, 0u);
}

TEST(ContextTest, NumSamplesFallsBackToChannelLengths) {
  auto ctx = NewContext(ContextSpec{});
  std::vector<float> in(10), out(20);
  // `empty` holds one channel of zero samples, which is not the same as having no channels.
  std::vector<Samples> ins{Samples(in)}, outs{Samples(out)}, empty{Samples()};
  EXPECT_EQ(ctx->NumSamples(), 0);
  ctx->Output = outs;
  EXPECT_EQ(ctx->NumSamples(), 20);
  ctx->Input = empty;
  // The first input channel has no samples, so the length still comes from the output.
  EXPECT_EQ(ctx->NumSamples(), 20);
  ctx->Input = ins;
  EXPECT_EQ(ctx->NumSamples(), 10);
  ctx->SetNumSamples(-3);
  // -3 is stored as 0 and counts as set, so the 10-sample input no longer decides.
  EXPECT_EQ(ctx->NumSamples(), 0);
  ctx->SetNumSamples(7);
  EXPECT_EQ(ctx->NumSamples(), 7);
}

TEST(ContextTest, SortParameterChangesIsStableByOffset) {
  ContextSpec spec;
  spec.maxBlockSize = 4096;
  auto ctx = NewContext(spec);
  // A fixed seed gives the same offsets on each run.
  std::mt19937 rng(7);
  // Just 44 different offsets for 3000 entries, about 68 entries each, so ties are plentiful.
  // Negative offsets are included because a change may lie outside the block.
  std::uniform_int_distribution<int32_t> offset(-3, 40);
  const int32_t n = 3000;
  for (int32_t i = 0; i < n; ++i) {
    // The value records the collection position so ties can be checked.
    ctx->paramChanges[static_cast<std::size_t>(i)] = {static_cast<uint32_t>(i % 11),
                                                      static_cast<double>(i), offset(rng)};
  }
  ctx->changeCount = n;
  // Copied before sorting, while the entries are still in collection order.
  std::vector<ParameterChange> want(ctx->paramChanges.begin(), ctx->paramChanges.begin() + n);
  std::stable_sort(want.begin(), want.end(),
                   [](const auto& a, const auto& b) { return a.SampleOffset < b.SampleOffset; });
  ctx->SortParameterChanges();
  // Compares ID, value and offset, so two tied entries that changed places would fail. 3000
  // entries take twelve passes, an even number, so the result ends in the array itself.
  EXPECT_TRUE(std::equal(want.begin(), want.end(), ctx->ParameterChanges().begin()));

  // Entries past changeCount are left alone.
  ctx->paramChanges[0] = {1, 0, 9};
  ctx->paramChanges[1] = {2, 0, 3};
  ctx->paramChanges[2] = {3, 0, 1};
  // Two entries take one pass, which exercises the copy back from the scratch array. The third has
  // the lowest offset and would move to the front if it were sorted too.
  ctx->changeCount = 2;
  ctx->SortParameterChanges();
  EXPECT_EQ(ctx->paramChanges[0].ParamID, 2u);
  EXPECT_EQ(ctx->paramChanges[1].ParamID, 1u);
  EXPECT_EQ(ctx->paramChanges[2].ParamID, 3u);
}

}  // namespace
}  // namespace tessel::process

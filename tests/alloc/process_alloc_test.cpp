// process() of the built module must not allocate once it runs: every call
// of an allocation function in the program (the module's included) is
// counted while the counter (allocation_counter.h) is armed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "allocation_counter.h"
#include "quarrion_instance.h"
#include "support/event_list.h"
#include "support/parameter_changes.h"
#include "support/process_block.h"

namespace {

constexpr int32_t kBlock = 256;

// A few kinds of block a host sends, prepared before counting starts.
struct Blocks {
  Blocks() {
    // One change of every control at its own offset, plus the selector.
    std::vector<testhost::ParamPoint> spread;
    for (uint32_t id = 0; id < 11; ++id)
      spread.push_back({id, static_cast<int32_t>(7 + 23 * id), 0.1 + 0.07 * id});
    spread.push_back({11, 100, 2.0 / 3});
    // Harmonics and Listen on: the generators' paths, gliding and steady.
    spread.push_back({14, 60, 0.7});
    spread.push_back({15, 130, 1.0});
    changes.push_back(std::make_unique<testhost::ParameterChanges>(spread));
    // Several points per parameter, equal offsets, offsets outside the block.
    changes.push_back(std::make_unique<testhost::ParameterChanges>(
        std::vector<testhost::ParamPoint>{{1, 0, 0.2},
                                          {1, 64, 0.3},
                                          {1, 64, 0.4},
                                          {2, -3, 0.9},
                                          {2, 500, 0.1},
                                          {9, 128, 0.6},
                                          {11, 32, 1.0 / 3}}));
    // More points than the change array holds: coalescing and dropping.
    std::vector<testhost::ParamPoint> flood;
    for (int32_t i = 0; i < 300; ++i) flood.push_back({3, i % kBlock, (i % 10) / 10.0});
    flood.push_back({4, 10, 0.5});
    changes.push_back(std::make_unique<testhost::ParameterChanges>(flood, 64, 512));

    events.push_back(std::make_unique<testhost::EventList>(
        std::vector<vst3::Event>{testhost::NoteOn(3, 0, 60, 0.8f), testhost::NoteOff(100, 0, 60),
                                 testhost::NoteOn(200, 1, 64, 0.5f)}));
    std::vector<vst3::Event> many;
    for (int32_t i = 0; i < 100; ++i) many.push_back(testhost::NoteOn(i * 2, 0, 40 + i % 20, 1));
    events.push_back(std::make_unique<testhost::EventList>(many));
  }
  std::vector<std::unique_ptr<testhost::ParameterChanges>> changes;
  std::vector<std::unique_ptr<testhost::EventList>> events;
};

TEST(ProcessAllocationTest, SteadyStateProcessAllocatesNothing) {
  quarriontest::Instance plugin;
  ASSERT_TRUE(plugin.Start(kBlock));
  testhost::ProcessBlock block(kBlock);
  testhost::EventList output;
  block.SetOutputEvents(output.get());
  // Program switches report the values they changed here.
  testhost::ParameterChanges outputChanges({}, 64, 256);
  block.SetOutputChanges(outputChanges.get());
  size_t reported = 0;
  block.SetContext(testhost::ProcessBlock::MakeContext(48000));
  Blocks blocks;
  for (int32_t i = 0; i < kBlock; ++i) {
    block.Input(0)[static_cast<std::size_t>(i)] = 0.5f * static_cast<float>(i % 17) / 17.0f;
    block.Input(1)[static_cast<std::size_t>(i)] = -0.25f;
  }

  auto run = [&](int blocksToRun) {
    for (int b = 0; b < blocksToRun; ++b) {
      const std::size_t kind = static_cast<std::size_t>(b) % (blocks.changes.size() + 1);
      block.SetInputChanges(kind < blocks.changes.size() ? blocks.changes[kind]->get() : nullptr);
      block.SetInputEvents(
          blocks.events[static_cast<std::size_t>(b) % blocks.events.size()]->get());
      block.SetNumSamples(b % 5 == 4 ? 100 : kBlock);
      // A program chosen from the controller, switched at the block's start.
      if (b % 7 == 3) {
        ASSERT_EQ(plugin.Set(11, (b % 4) / 3.0), vst3::kResultOk);
      }
      outputChanges.Clear();
      ASSERT_EQ(plugin.Process(block.get()), vst3::kResultOk);
      reported += outputChanges.QueueCount();
    }
  };
  // The first calls may settle lazily built state.
  run(8);
  alloccount::Reset();
  alloccount::Arm(alloccount::Scope::everyThread);
  run(2000);
  alloccount::Disarm();
  EXPECT_EQ(alloccount::Counted(), 0);
  EXPECT_GT(reported, 0u);
}

// Blocks with more events than any before them: the plug-in has no event
// input, so nothing of the host's list is read or copied, however long.
TEST(ProcessAllocationTest, BlocksWithManyEventsAllocateNothing) {
  quarriontest::Instance plugin;
  ASSERT_TRUE(plugin.Start(kBlock));
  testhost::ProcessBlock block(kBlock);
  ASSERT_EQ(plugin.Process(block.get()), vst3::kResultOk);
  // Spread one point so that the block is also cut into sub-blocks.
  testhost::ParameterChanges changes({{3, 64, 0.5}});
  block.SetInputChanges(changes.get());
  for (const int32_t count : {129, 300, 1000}) {
    std::vector<vst3::Event> events;
    for (int32_t i = 0; i < count; ++i)
      events.push_back(i % 2 == 0 ? testhost::NoteOn(i % kBlock, 0, 40 + i % 40, 0.7f)
                                  : testhost::NoteOff(i % kBlock, 0, 40 + i % 40));
    testhost::EventList list(events, events.size());
    block.SetInputEvents(list.get());
    alloccount::Reset();
    alloccount::Arm(alloccount::Scope::everyThread);
    const vst3::tresult r = plugin.Process(block.get());
    alloccount::Disarm();
    EXPECT_EQ(r, vst3::kResultOk) << count;
    EXPECT_EQ(alloccount::Counted(), 0) << count << " events";
  }
}

// Blocks the bridge refuses are answered from the audio thread too, also the
// very first one of the process.
TEST(ProcessAllocationTest, RefusedBlocksAllocateNothing) {
  quarriontest::Instance plugin;
  ASSERT_TRUE(plugin.Start(kBlock));
  testhost::ProcessBlock block(kBlock + 1);
  block.SetNumSamples(kBlock);
  ASSERT_EQ(plugin.Process(block.get()), vst3::kResultOk);

  alloccount::Reset();
  alloccount::Arm(alloccount::Scope::everyThread);
  block.data().symbolicSampleSize = vst3::kSample64;
  const vst3::tresult wide = plugin.Process(block.get());
  block.data().symbolicSampleSize = vst3::kSample32;
  block.SetNumSamples(kBlock + 1);
  const vst3::tresult tooLong = plugin.Process(block.get());
  const vst3::tresult none = plugin.Process(nullptr);
  alloccount::Disarm();
  EXPECT_EQ(wide, vst3::kResultFalse);
  EXPECT_EQ(tooLong, vst3::kResultFalse);
  EXPECT_EQ(none, vst3::kResultFalse);
  EXPECT_EQ(alloccount::Counted(), 0);
}

// The context an instance is built with is sized for 8192-sample blocks:
// once the processing setup has replaced it with one for the host's block
// size, the instance no longer holds its buffers (two of 8192 samples and
// two arrays of 8192 parameter changes), also with a block processed since.
TEST(ProcessAllocationTest, TheContextSetupReplacesIsFreed) {
  quarriontest::Instance loaded;  // keeps the module and its run-time loaded
  ASSERT_TRUE(loaded.Start(kBlock));
  constexpr long long kDefaultContextBuffers = 8192LL * (2 * 4 + 2 * 24);
  const long long before = alloccount::LiveBytes();
  {
    quarriontest::Instance plugin;
    ASSERT_TRUE(plugin.Start(64));
    testhost::ProcessBlock block(64);
    ASSERT_EQ(plugin.Process(block.get()), vst3::kResultOk);
    const long long held = alloccount::LiveBytes() - before;
    std::printf("an instance running 64-sample blocks holds %lld bytes\n", held);
    EXPECT_LT(held, kDefaultContextBuffers) << "a running instance holds " << held << " bytes";
  }
}

}  // namespace

// The module carries its own C++ run-time, whose operator new the program
// cannot replace: its allocations are counted where they end, in malloc.
TEST(AllocationCounter, CountsTheModulesAllocations) {
  quarriontest::Instance plugin;
  alloccount::Reset();
  alloccount::Arm(alloccount::Scope::thisThread);
  const testing::AssertionResult started = plugin.Start(kBlock);
  alloccount::Disarm();
  ASSERT_TRUE(started);
  EXPECT_GT(alloccount::Counted(), 0);
}

// Host events through the echo module, whose processor declares an event
// input and sends every note back: blocks with more events than any before
// them, and more than the room reserved at setup, allocate nothing in
// process(); what does not fit is left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "allocation_counter.h"
#include "quarrion_instance.h"
#include "support/event_list.h"
#include "support/parameter_changes.h"
#include "support/process_block.h"

namespace {

constexpr int32_t kBlock = 256;  // room for 256 events a block

TEST(EventAllocationTest, BlocksWithManyEventsAllocateNothingWithAnEventInput) {
  quarriontest::Instance plugin;
  ASSERT_TRUE(plugin.Start(kBlock));
  testhost::ProcessBlock block(kBlock);
  testhost::EventList output({}, 2000);
  block.SetOutputEvents(output.get());
  testhost::EventList few({testhost::NoteOn(3, 0, 60, 0.8f), testhost::NoteOff(100, 0, 60)});
  block.SetInputEvents(few.get());
  ASSERT_EQ(plugin.Process(block.get()), vst3::kResultOk);
  ASSERT_EQ(output.Events().size(), 2u);
  // A cut at 64 as well: the events reach two sub-blocks.
  testhost::ParameterChanges changes({{0, 64, 0.5}});
  block.SetInputChanges(changes.get());
  for (const int32_t count : {129, 300, 1000}) {
    std::vector<vst3::Event> events;
    for (int32_t i = 0; i < count; ++i)
      events.push_back(testhost::NoteOn(i * kBlock / count, 0, static_cast<int16_t>(i % 128), 1));
    testhost::EventList list(events, events.size());
    block.SetInputEvents(list.get());
    output.Clear();
    alloccount::Reset();
    alloccount::Arm(alloccount::Scope::everyThread);
    const vst3::tresult r = plugin.Process(block.get());
    alloccount::Disarm();
    EXPECT_EQ(r, vst3::kResultOk) << count;
    EXPECT_EQ(alloccount::Counted(), 0) << count << " events";
    // The first ones of the host's list, as many as there is room for.
    EXPECT_EQ(output.Events().size(), static_cast<size_t>(std::min(count, kBlock))) << count;
  }
  EXPECT_EQ(plugin.SetProcessing(false), vst3::kResultOk);
}

}  // namespace

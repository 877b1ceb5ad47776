/*
 * Checks the stereo layout, the lookup by direction and index, and the two ways a bus keeps its
 * activation: in a flag shared with its copies, or in IsActive alone. The tests go through the
 * public calls of the configuration, so the search behind them is covered by its results and its
 * error texts.
 */
#include "framework/bus/bus.h"

#include <gtest/gtest.h>

namespace tessel::bus {
namespace {

TEST(Bus, StereoDeclaresOneActiveTwoChannelMainBusEachWay) {
  Configuration c = Stereo();
  ASSERT_EQ(c.audioBuses.size(), 2u);
  EXPECT_TRUE(c.eventBuses.empty());
  const struct {
    int32_t direction;
    const char* name;
  } cases[] = {{DirectionInput, "Stereo In"}, {DirectionOutput, "Stereo Out"}};
  for (const auto& tc : cases) {
    auto info = c.GetBusInfo(MediaTypeAudio, tc.direction, 0);
    // Stops the test here on failure, since the lines below dereference `info`.
    ASSERT_TRUE(info) << tc.name;
    EXPECT_EQ(info->Name, tc.name);
    EXPECT_EQ(info->ChannelCount, 2);
    EXPECT_EQ(info->BusType, TypeMain);
    EXPECT_EQ(info->Direction, tc.direction);
    EXPECT_TRUE(info->Active());
    EXPECT_TRUE(info->DefaultActive());
    EXPECT_EQ(c.Count(MediaTypeAudio, tc.direction), 1);
  }
}

TEST(Bus, CopiesShareTheActivationFlagButKeepTheDefault) {
  Configuration c = Stereo();
  // Taken before the switch, so it can learn of the change only through the shared flag.
  Info copy = *c.GetBusInfo(MediaTypeAudio, DirectionOutput, 0);
  // An Error tests true when it holds a failure, so false means the switch succeeded.
  ASSERT_FALSE(c.SetBusActive(MediaTypeAudio, DirectionOutput, 0, false));
  EXPECT_FALSE(copy.Active());
  EXPECT_TRUE(copy.DefaultActive());
  // The fresh copy reports the current state in IsActive.
  EXPECT_FALSE(c.GetBusInfo(MediaTypeAudio, DirectionOutput, 0)->IsActive);
  EXPECT_TRUE(c.GetBusInfo(MediaTypeAudio, DirectionInput, 0)->IsActive);
  ASSERT_FALSE(c.SetBusActive(MediaTypeAudio, DirectionOutput, 0, true));
  EXPECT_TRUE(copy.Active());
}

TEST(Bus, BusWithoutFlagUsesIsActive) {
  Info b;
  b.IsActive = true;
  EXPECT_TRUE(b.Active());
  EXPECT_TRUE(b.DefaultActive());
  b.setActive(false);
  EXPECT_FALSE(b.IsActive);
  // Without a flag there is no separate default: it follows IsActive and turns false with it.
  EXPECT_FALSE(b.DefaultActive());
}

TEST(Bus, MissingBusesAreNotFound) {
  Configuration c = Stereo();
  // The rows cover an index past the only output, a negative index, a known media type with an
  // empty list, an unknown media type, and a direction no bus has.
  const struct {
    int32_t mediaType, direction, index;
    const char* text;
  } cases[] = {
      {MediaTypeAudio, DirectionOutput, 1, "bus not found: mediaType=0, direction=1, index=1"},
      {MediaTypeAudio, DirectionInput, -1, "bus not found: mediaType=0, direction=0, index=-1"},
      {MediaTypeEvent, DirectionInput, 0, "bus not found: mediaType=1, direction=0, index=0"},
      {2, DirectionInput, 0, "bus not found: mediaType=2, direction=0, index=0"},
      {MediaTypeAudio, 2, 0, "bus not found: mediaType=0, direction=2, index=0"},
  };
  for (const auto& tc : cases) {
    EXPECT_FALSE(c.GetBusInfo(tc.mediaType, tc.direction, tc.index)) << tc.text;
    Error err = c.SetBusActive(tc.mediaType, tc.direction, tc.index, false);
    EXPECT_EQ(err.Message(), tc.text);
    EXPECT_TRUE(Is(err, ErrBusNotFound()));
  }
  EXPECT_EQ(c.Count(MediaTypeEvent, DirectionInput), 0);
  // An unknown media type counts as zero buses and is not an error.
  EXPECT_EQ(c.Count(7, DirectionInput), 0);
}

TEST(Bus, IndexCountsOnlyBusesOfTheDirection) {
  Configuration c;
  c.audioBuses.push_back(
      Info::WithFlag(MediaTypeAudio, DirectionOutput, 2, "out a", TypeMain, true));
  c.audioBuses.push_back(Info::WithFlag(MediaTypeAudio, DirectionInput, 1, "in a", TypeMain, true));
  c.audioBuses.push_back(
      Info::WithFlag(MediaTypeAudio, DirectionOutput, 6, "out b", TypeAux, false));
  // The list holds out a, in a, out b, so output index 1 is list position 2.
  auto b = c.GetBusInfo(MediaTypeAudio, DirectionOutput, 1);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Name, "out b");
  EXPECT_FALSE(b->IsActive);
  EXPECT_FALSE(b->DefaultActive());
  EXPECT_EQ(c.Count(MediaTypeAudio, DirectionOutput), 2);
}

}  // namespace
}  // namespace tessel::bus

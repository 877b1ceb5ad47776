/*
 * Checks the display text of events, the note and velocity getters, and how the queues order,
 * clear and reserve. The tests build many of their events with note(), whose defaults keep a case
 * down to the fields it is about.
 */
#include "framework/midi/event.h"

#include <gtest/gtest.h>

#include "framework/midi/event_queue.h"

namespace tessel::midi {
namespace {

Event note(EventType type, int32_t offset, uint8_t data1 = 60, uint8_t data2 = 100) {
  Event e;
  e.Type = type;
  e.Offset = offset;
  e.Data1 = data1;
  e.Data2 = data2;
  return e;
}

TEST(EventTest, DisplayTextPerType) {
  Event bend;
  bend.Type = EventTypePitchBend;
  bend.Channel = 2;
  bend.Bend = -8192;
  bend.Offset = 7;
  Event sysex;
  sysex.Type = EventTypeSystemExclusive;
  sysex.SysEx = {0xF0, 0x7E, 0xF7};
  Event clock;
  clock.Type = EventTypeClock;
  clock.Offset = 3;
  Event odd;
  // Outside the enum but within its uint8_t range, so the cast is well defined and String takes
  // its fallback path.
  odd.Type = static_cast<EventType>(42);

  const struct {
    Event event;
    const char* want;
  } cases[] = {
      {note(EventTypeNoteOn, 12), "NoteOn{ch:0, note:60, vel:100, offset:12}"},
      {note(EventTypeNoteOff, 0, 61, 0), "NoteOff{ch:0, note:61, vel:0, offset:0}"},
      {note(EventTypePolyPressure, 1, 62, 5), "PolyPressure{ch:0, note:62, pressure:5, offset:1}"},
      {note(EventTypeControlChange, 2, 7, 99), "ControlChange{ch:0, ctrl:7, val:99, offset:2}"},
      {note(EventTypeProgramChange, 0, 4), "ProgramChange{ch:0, prog:4, offset:0}"},
      {note(EventTypeChannelPressure, 0, 33), "ChannelPressure{ch:0, pressure:33, offset:0}"},
      {bend, "PitchBend{ch:2, val:-8192, offset:7}"},
      {sysex, "SysEx{bytes:3, offset:0}"},
      {clock, "Clock{offset:3}"},
      {odd, "EventType(42){offset:0}"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.event.String(), c.want);
}

TEST(EventTest, NoteAndVelocityOnlyForTheirTypes) {
  EXPECT_EQ(note(EventTypeNoteOn, 0, 60, 100).Note(), 60);
  EXPECT_EQ(note(EventTypeNoteOn, 0, 60, 100).Velocity(), 100);
  EXPECT_EQ(note(EventTypePolyPressure, 0, 60, 100).Note(), 60);
  EXPECT_EQ(note(EventTypePolyPressure, 0, 60, 100).Velocity(), 0);
  // Data1 is 60 here too, but a control change carries no note, so both getters give 0.
  EXPECT_EQ(note(EventTypeControlChange, 0, 60, 100).Note(), 0);
  EXPECT_EQ(note(EventTypeControlChange, 0, 60, 100).Velocity(), 0);
}

TEST(EventQueueTest, AddKeepsOffsetOrderAndInsertionOrderForTies) {
  // Data1 numbers the events in the order added. By offset they sort to 0 (event 4), 5 (2, 5), 10
  // (1, 3) and 20 (6); the ties at 5 and 10 show that an equal offset goes behind the earlier
  // event.
  EventQueue q(4);
  q.Add(note(EventTypeNoteOn, 10, 1));
  q.Add(note(EventTypeNoteOn, 5, 2));
  q.Add(note(EventTypeNoteOn, 10, 3));
  q.Add(note(EventTypeNoteOn, 0, 4));
  q.Add(note(EventTypeNoteOn, 5, 5));
  q.Add(note(EventTypeNoteOn, 20, 6));  // grows past the initial room
  std::vector<Event> got;
  q.AppendAllEvents(got);
  std::vector<int> order;
  for (const Event& e : got) order.push_back(e.Data1);
  EXPECT_EQ(order, (std::vector<int>{4, 2, 5, 1, 3, 6}));
}

TEST(EventQueueTest, ClearKeepsRoomAndAppendKeepsExistingEntries) {
  EventQueue q;
  // 200 events exceed the default room of 128, so the capacity compared below is a grown one.
  for (int i = 0; i < 200; ++i) q.Add(note(EventTypeNoteOn, i));
  const std::size_t room = q.Capacity();
  q.Clear();
  EXPECT_EQ(q.Len(), 0u);
  EXPECT_EQ(q.Capacity(), room);

  q.Add(note(EventTypeNoteOff, 1));
  // The entry already in dst stays in front although its offset 99 is later than the queued 1:
  // appending does not sort dst.
  std::vector<Event> dst{note(EventTypeNoteOn, 99)};
  EXPECT_EQ(q.AppendAllEvents(dst).size(), 2u);
  EXPECT_EQ(dst[0].Offset, 99);
  EXPECT_EQ(dst[1].Type, EventTypeNoteOff);
}

TEST(EventBufferTest, ReserveOutputOnlyGrows) {
  EventBuffer b;
  // 16 is below the starting room of 128, so nothing may change.
  b.ReserveOutputEvents(16);
  EXPECT_EQ(b.OutputQueue().Capacity(), defaultQueueCapacity);
  b.ReserveOutputEvents(1000);
  EXPECT_GE(b.OutputQueue().Capacity(), 1000u);
  b.InputQueue().Add(Event{});
  b.OutputQueue().Add(Event{});
  b.ClearAll();
  EXPECT_EQ(b.InputQueue().Len() + b.OutputQueue().Len(), 0u);
}

}  // namespace
}  // namespace tessel::midi

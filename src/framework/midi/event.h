// MIDI-style events as processors see them: note events converted from the
// host's event list, and whatever a processor emits for the host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessel::midi {

enum EventType : uint8_t {
  EventTypeNoteOff = 0,
  EventTypeNoteOn = 1,
  EventTypePolyPressure = 2,
  EventTypeControlChange = 3,
  EventTypeProgramChange = 4,
  EventTypeChannelPressure = 5,
  EventTypePitchBend = 6,
  EventTypeSystemExclusive = 7,
  EventTypeClock = 8,
  EventTypeStart = 9,
  EventTypeStop = 10,
  EventTypeContinue = 11,
  EventTypeReset = 12,
  EventTypeActiveSensing = 13,
};

// "NoteOn", "SysEx", ...; unknown values read "EventType(%d)".
std::string EventTypeName(EventType type);

struct Event {
  // Bytes of a system-exclusive message; empty for every other type, so
  // copying a note event never allocates.
  std::vector<uint8_t> SysEx;
  // Sample offset inside the current block or sub-block.
  int32_t Offset = 0;
  // Pitch-bend value.
  int16_t Bend = 0;
  EventType Type = EventTypeNoteOff;
  uint8_t Channel = 0;
  uint8_t Data1 = 0;
  uint8_t Data2 = 0;

  // The note number of note and poly-pressure events, else 0.
  uint8_t Note() const { return Type <= EventTypePolyPressure ? Data1 : 0; }
  // The velocity of note events, else 0.
  uint8_t Velocity() const { return Type <= EventTypeNoteOn ? Data2 : 0; }

  // "NoteOn{ch:0, note:60, vel:100, offset:12}" and the like.
  std::string String() const;

  bool operator==(const Event&) const = default;
};

}  // namespace tessel::midi

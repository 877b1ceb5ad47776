/*
 * Renders events as one line of text: the type's name, the data fields that type uses, then the
 * sample offset. Event::String takes the name from EventTypeName, so a value outside the enum
 * still prints.
 */
#include "framework/midi/event.h"

namespace tessel::midi {

std::string EventTypeName(EventType type) {
  switch (type) {
    case EventTypeNoteOff:
      return "NoteOff";
    case EventTypeNoteOn:
      return "NoteOn";
    case EventTypePolyPressure:
      return "PolyPressure";
    case EventTypeControlChange:
      return "ControlChange";
    case EventTypeProgramChange:
      return "ProgramChange";
    case EventTypeChannelPressure:
      return "ChannelPressure";
    case EventTypePitchBend:
      return "PitchBend";
    case EventTypeSystemExclusive:
      return "SysEx";
    case EventTypeClock:
      return "Clock";
    case EventTypeStart:
      return "Start";
    case EventTypeStop:
      return "Stop";
    case EventTypeContinue:
      return "Continue";
    case EventTypeReset:
      return "Reset";
    case EventTypeActiveSensing:
      return "ActiveSensing";
  }
  // Only values outside the enum get here: 42 gives "EventType(42)". With no default label above,
  // compilers that check enum switches can report a type that was added without a name.
  return "EventType(" + std::to_string(static_cast<int>(type)) + ")";
}

std::string Event::String() const {
  auto n = [](int v) { return std::to_string(v); };
  std::string s = EventTypeName(Type) + "{";
  switch (Type) {
    case EventTypeNoteOff:
    case EventTypeNoteOn:
      s += "ch:" + n(Channel) + ", note:" + n(Data1) + ", vel:" + n(Data2) + ", ";
      break;
    case EventTypePolyPressure:
      s += "ch:" + n(Channel) + ", note:" + n(Data1) + ", pressure:" + n(Data2) + ", ";
      break;
    case EventTypeControlChange:
      s += "ch:" + n(Channel) + ", ctrl:" + n(Data1) + ", val:" + n(Data2) + ", ";
      break;
    case EventTypeProgramChange:
      s += "ch:" + n(Channel) + ", prog:" + n(Data1) + ", ";
      break;
    case EventTypeChannelPressure:
      s += "ch:" + n(Channel) + ", pressure:" + n(Data1) + ", ";
      break;
    case EventTypePitchBend:
      s += "ch:" + n(Channel) + ", val:" + n(Bend) + ", ";
      break;
    case EventTypeSystemExclusive:
      s += "bytes:" + std::to_string(SysEx.size()) + ", ";
      break;
    // Types without data fields, and unknown values, print the offset alone, as in
    // "Clock{offset:3}".
    default:
      break;
  }
  // Each field above ends in a comma and a blank because the offset follows it in every case.
  s += "offset:" + n(Offset) + "}";
  return s;
}

}  // namespace tessel::midi

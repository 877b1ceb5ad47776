// Events (notes, data, expression, chords, scales, legacy MIDI output) and
// IEventList.
#pragma once

#include "vst3/types.h"

namespace vst3 {

// Defines the records and the list interface through which note, data, expression, chord, scale
// and legacy MIDI events pass between host and plug-in. An Event has a common header saying where
// and when it applies, plus a union whose live member is named by its type field. Lists of events
// are reached through IEventList, an object that starts with a pointer to a table of functions
// taking the object as self: getEventCount gives the range for getEvent, and addEvent appends.
// Both sides access this memory directly, so sizes, offsets and slot order form a binary contract,
// which the static_asserts hold at compile time.
struct NoteOnEvent {
  int16 channel;
  int16 pitch;     // MIDI note 0..127
  float tuning;    // cents
  float velocity;  // 0..1
  int32 length;    // samples, optional; a note-off still follows
  int32 noteId;    // -1 if none
};

struct NoteOffEvent {
  int16 channel;
  int16 pitch;
  float velocity;
  int32 noteId;  // of the matching note-on, -1 if none
  float tuning;
};

// The payload lies outside the record: size counts the bytes behind the pointer, and copying an
// Event copies the pointer alone. The pointed-to memory must therefore outlive the reading of the
// event.
struct DataEvent {
  static constexpr uint32 kMidiSysEx = 0;  // type

  uint32 size;
  uint32 type;
  const uint8* bytes;
};

struct PolyPressureEvent {
  int16 channel;
  int16 pitch;
  float pressure;  // 0..1
  int32 noteId;
};

struct ChordEvent {
  int16 root;
  int16 bassNote;
  int16 mask;      // root = bit 0
  uint16 textLen;  // UTF-16 units without the terminator
  const TChar* text;
};

struct ScaleEvent {
  int16 root;
  int16 mask;  // bit 0 = C, bit 1 = C#, ...
  uint16 textLen;
  const TChar* text;
};

struct LegacyMIDICCOutEvent {
  uint8 controlNumber;  // MIDI CC number or one of the codes 128..132
  int8 channel;
  int8 value;
  int8 value2;
};

// The target is one sounding note, found by noteId rather than by channel and pitch. A note
// started with noteId -1 therefore gives this event nothing to match.
struct NoteExpressionValueEvent {
  NoteExpressionTypeID typeId;
  int32 noteId;
  NoteExpressionValue value;  // normalized
};

// This is the largest payload. Its three 4-byte fields end at 12, the pointer is aligned up to 16,
// and the total of 24 bytes sets the size of the union in Event.
struct NoteExpressionTextEvent {
  NoteExpressionTypeID typeId;
  int32 noteId;
  uint32 textLen;
  const TChar* text;
};

// Readers must look at type before touching the union, and writers must set type and the matching
// member together. The header fields take 20 bytes and are padded to 24 so that the pointers and
// doubles in the payload are 8-byte aligned.
struct Event {
  // type values; each selects one member of the payload union
  static constexpr uint16 kNoteOnEvent = 0;
  static constexpr uint16 kNoteOffEvent = 1;
  static constexpr uint16 kDataEvent = 2;
  static constexpr uint16 kPolyPressureEvent = 3;
  static constexpr uint16 kNoteExpressionValueEvent = 4;
  static constexpr uint16 kNoteExpressionTextEvent = 5;
  static constexpr uint16 kChordEvent = 6;
  static constexpr uint16 kScaleEvent = 7;
  // This is the top of the uint16 range, far from the values 0..7 above. A signed 16-bit copy of
  // type would turn it into -1 and miss the comparison.
  static constexpr uint16 kLegacyMIDICCOutEvent = 65535;

  // flags bits
  static constexpr uint16 kIsLive = 1;
  // The two user bits are bits 14 and 15, clear of kIsLive in bit 0, so the flags can be combined
  // with | and must be tested with & rather than ==.
  static constexpr uint16 kUserReserved1 = 0x4000;
  static constexpr uint16 kUserReserved2 = 0x8000;

  int32 busIndex;
  int32 sampleOffset;  // from the start of the block
  TQuarterNotes ppqPosition;
  uint16 flags;
  uint16 type;
  // The members overlap at the same address. Reading noteOff from an event filled through noteOn
  // would take the tuning of the note-on as the release velocity, since both lie at payload offset
  // 4.
  union {
    NoteOnEvent noteOn;
    NoteOffEvent noteOff;
    DataEvent data;
    PolyPressureEvent polyPressure;
    NoteExpressionValueEvent noteExpressionValue;
    NoteExpressionTextEvent noteExpressionText;
    ChordEvent chord;
    ScaleEvent scale;
    LegacyMIDICCOutEvent midiCCOut;
  };
};

// Note IDs in this range are the plug-in's own; hosts never use them.
inline constexpr int32 kPluginNoteIdFirst = -10000;
// The range runs upward from -10000 to -1000, so the test is id >= first && id <= last. The "no
// ID" value -1 falls outside it.
inline constexpr int32 kPluginNoteIdLast = -1000;

// Note expression type IDs (NoteExpressionValueEvent/TextEvent::typeId).
inline constexpr NoteExpressionTypeID kVolumeTypeID = 0;
inline constexpr NoteExpressionTypeID kPanTypeID = 1;
inline constexpr NoteExpressionTypeID kTuningTypeID = 2;
inline constexpr NoteExpressionTypeID kVibratoTypeID = 3;
inline constexpr NoteExpressionTypeID kExpressionTypeID = 4;
inline constexpr NoteExpressionTypeID kBrightnessTypeID = 5;
inline constexpr NoteExpressionTypeID kTextTypeID = 6;
inline constexpr NoteExpressionTypeID kPhonemeTypeID = 7;
// Custom types start far above the predefined IDs 0..7, so the two groups cannot collide.
inline constexpr NoteExpressionTypeID kCustomStart = 100000;
inline constexpr NoteExpressionTypeID kCustomEnd = 200000;
inline constexpr NoteExpressionTypeID kInvalidTypeID = 0xFFFFFFFF;

static_assert(sizeof(NoteOnEvent) == 20 && alignof(NoteOnEvent) == 4);
static_assert(offsetof(NoteOnEvent, channel) == 0);
static_assert(offsetof(NoteOnEvent, pitch) == 2);
static_assert(offsetof(NoteOnEvent, tuning) == 4);
static_assert(offsetof(NoteOnEvent, velocity) == 8);
static_assert(offsetof(NoteOnEvent, length) == 12);
static_assert(offsetof(NoteOnEvent, noteId) == 16);

static_assert(sizeof(NoteOffEvent) == 16 && alignof(NoteOffEvent) == 4);
static_assert(offsetof(NoteOffEvent, channel) == 0);
static_assert(offsetof(NoteOffEvent, pitch) == 2);
static_assert(offsetof(NoteOffEvent, velocity) == 4);
static_assert(offsetof(NoteOffEvent, noteId) == 8);
static_assert(offsetof(NoteOffEvent, tuning) == 12);

// The pointer member makes this assert, like the other pointer-bearing ones, hold only where
// pointers are 8 bytes wide.
static_assert(sizeof(DataEvent) == 16 && alignof(DataEvent) == 8);
static_assert(offsetof(DataEvent, size) == 0);
static_assert(offsetof(DataEvent, type) == 4);
static_assert(offsetof(DataEvent, bytes) == 8);

static_assert(sizeof(PolyPressureEvent) == 12 && alignof(PolyPressureEvent) == 4);
static_assert(offsetof(PolyPressureEvent, channel) == 0);
static_assert(offsetof(PolyPressureEvent, pitch) == 2);
static_assert(offsetof(PolyPressureEvent, pressure) == 4);
static_assert(offsetof(PolyPressureEvent, noteId) == 8);

static_assert(sizeof(ChordEvent) == 16 && alignof(ChordEvent) == 8);
static_assert(offsetof(ChordEvent, root) == 0);
static_assert(offsetof(ChordEvent, bassNote) == 2);
static_assert(offsetof(ChordEvent, mask) == 4);
static_assert(offsetof(ChordEvent, textLen) == 6);
static_assert(offsetof(ChordEvent, text) == 8);

// Three 2-byte fields end at 6, and two padding bytes bring text to 8. ChordEvent has a fourth
// 2-byte field there and needs no padding.
static_assert(sizeof(ScaleEvent) == 16 && alignof(ScaleEvent) == 8);
static_assert(offsetof(ScaleEvent, root) == 0);
static_assert(offsetof(ScaleEvent, mask) == 2);
static_assert(offsetof(ScaleEvent, textLen) == 4);
static_assert(offsetof(ScaleEvent, text) == 8);

static_assert(sizeof(LegacyMIDICCOutEvent) == 4 && alignof(LegacyMIDICCOutEvent) == 1);
static_assert(offsetof(LegacyMIDICCOutEvent, controlNumber) == 0);
static_assert(offsetof(LegacyMIDICCOutEvent, channel) == 1);
static_assert(offsetof(LegacyMIDICCOutEvent, value) == 2);
static_assert(offsetof(LegacyMIDICCOutEvent, value2) == 3);

static_assert(sizeof(NoteExpressionValueEvent) == 16 && alignof(NoteExpressionValueEvent) == 8);
static_assert(offsetof(NoteExpressionValueEvent, typeId) == 0);
static_assert(offsetof(NoteExpressionValueEvent, noteId) == 4);
static_assert(offsetof(NoteExpressionValueEvent, value) == 8);

static_assert(sizeof(NoteExpressionTextEvent) == 24 && alignof(NoteExpressionTextEvent) == 8);
static_assert(offsetof(NoteExpressionTextEvent, typeId) == 0);
static_assert(offsetof(NoteExpressionTextEvent, noteId) == 4);
static_assert(offsetof(NoteExpressionTextEvent, textLen) == 8);
static_assert(offsetof(NoteExpressionTextEvent, text) == 16);

// 24 header bytes plus the 24-byte text expression payload give 48. A payload grown beyond 24
// bytes would change the stride of event arrays and fail here.
static_assert(sizeof(Event) == 48 && alignof(Event) == 8);
static_assert(offsetof(Event, busIndex) == 0);
static_assert(offsetof(Event, sampleOffset) == 4);
static_assert(offsetof(Event, ppqPosition) == 8);
static_assert(offsetof(Event, flags) == 16);
static_assert(offsetof(Event, type) == 18);
static_assert(offsetof(Event, noteOn) == 24);
static_assert(offsetof(Event, noteOff) == 24);
static_assert(offsetof(Event, data) == 24);
static_assert(offsetof(Event, polyPressure) == 24);
static_assert(offsetof(Event, noteExpressionValue) == 24);
static_assert(offsetof(Event, noteExpressionText) == 24);
static_assert(offsetof(Event, chord) == 24);
static_assert(offsetof(Event, scale) == 24);
static_assert(offsetof(Event, midiCCOut) == 24);

// ---------------------------------------------------------------------------
// IEventList (base FUnknown)
inline constexpr TUID IEventList_iid = make_iid(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);

// The first three slots are those of FUnknown, so the object can also be used through a plain
// FUnknown pointer. Calls go by slot position, so inserting or swapping entries would make a
// caller run the wrong function.
struct IEventListVtbl {
  tresult (*queryInterface)(void* self, const uint8_t* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  int32 (*getEventCount)(void* self);
  // The event is written into storage supplied by the caller, with index counted from 0 and below
  // getEventCount.
  tresult (*getEvent)(void* self, int32 index, Event* e);
  tresult (*addEvent)(void* self, Event* e);
};

struct IEventList {
  // The table pointer must stay the first member, because callers load it from the object's own
  // address.
  const IEventListVtbl* vtbl;
  using Vtbl = IEventListVtbl;
  static constexpr TUID iid = IEventList_iid;
};

// Six slots are the three inherited ones plus three of its own, so the first own function sits in
// slot 3.
static_assert(sizeof(IEventListVtbl) == 6 * kSlotSize);
static_assert(offsetof(IEventListVtbl, getEventCount) == 3 * kSlotSize);
static_assert(offsetof(IEventListVtbl, getEvent) == 4 * kSlotSize);
static_assert(offsetof(IEventListVtbl, addEvent) == 5 * kSlotSize);

}  // namespace vst3

// CLAP events and the process call: the event header and the core event
// records, the host's event lists, the audio buffers and the block record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "clap/core.h"

namespace clap {

// Check the space before the type: the same type number in another space means a different event.
inline constexpr uint16_t kCoreEventSpaceID = 0;

// Event flags.
inline constexpr uint32_t kEventIsLive = 1;
inline constexpr uint32_t kEventDontRecord = 2;

// Core event types (meaningful only in the core space).
inline constexpr uint16_t kEventNoteOn = 0;
inline constexpr uint16_t kEventNoteOff = 1;
inline constexpr uint16_t kEventNoteChoke = 2;
inline constexpr uint16_t kEventNoteEnd = 3;
inline constexpr uint16_t kEventNoteExpression = 4;
// A value event replaces the parameter's value, while a modulation event gives an offset from it,
// so the two must not be handled alike despite their common layout.
inline constexpr uint16_t kEventParamValue = 5;
inline constexpr uint16_t kEventParamMod = 6;
inline constexpr uint16_t kEventParamGestureBegin = 7;
inline constexpr uint16_t kEventParamGestureEnd = 8;
inline constexpr uint16_t kEventTransport = 9;
inline constexpr uint16_t kEventMIDI = 10;
inline constexpr uint16_t kEventMIDISysex = 11;
inline constexpr uint16_t kEventMIDI2 = 12;

// Comes first in each event record, so a pointer to it can be cast to the full record once
// `space_id` and `type` have been checked. `size` counts the payload too: 56 for an
// event_param_value, not 16.
struct event_header {
  uint32_t size;  // of the whole event
  uint32_t time;  // sample offset in the block
  uint16_t space_id;
  uint16_t type;
  uint32_t flags;
};

// PARAM_VALUE and PARAM_MOD share this layout (`value` is the amount of a
// modulation).
struct event_param_value {
  event_header header;
  id param_id;
  // A pointer the plug-in handed out with its parameter info, letting it skip the lookup by id. It
  // may be null, and then `param_id` has to be used.
  void* cookie;
  // In this and the next three fields, -1 is a wildcard: with all four at -1 the event addresses
  // the whole parameter rather than one note.
  int32_t note_id;
  int16_t port_index;
  int16_t channel;
  int16_t key;
  double value;
};
using event_param_mod = event_param_value;

struct event_param_gesture {
  event_header header;
  id param_id;
};

// Transport flags.
inline constexpr uint32_t kTransportHasTempo = 1;
// Test the matching bit before reading a field it covers; without kTransportHasTempo, for
// instance, `tempo` carries no information.
inline constexpr uint32_t kTransportHasBeatsTimeline = 2;
inline constexpr uint32_t kTransportHasSecondsTimeline = 4;
inline constexpr uint32_t kTransportHasTimeSignature = 8;
inline constexpr uint32_t kTransportIsPlaying = 16;
inline constexpr uint32_t kTransportIsRecording = 32;
inline constexpr uint32_t kTransportIsLoopActive = 64;
inline constexpr uint32_t kTransportIsWithinPreRoll = 128;

// Beat and second positions: fixed point, 1.0 = 2^31.
using beattime = int64_t;
using sectime = int64_t;
// Multiply to store, divide to read: 1.5 beats is 1.5 * 2147483648 = 3221225472, already too large
// for a signed 32-bit integer.
inline constexpr double kBeattimeFactor = 2147483648.0;
inline constexpr double kSectimeFactor = 2147483648.0;

struct event_transport {
  event_header header;
  // Holds the kTransport bits. `header.flags` is a separate word with the kEvent bits, and the two
  // sets overlap: 1 is kTransportHasTempo here but kEventIsLive there.
  uint32_t flags;
  beattime song_pos_beats;
  sectime song_pos_seconds;
  double tempo;
  double tempo_inc;
  beattime loop_start_beats;
  beattime loop_end_beats;
  sectime loop_start_seconds;
  sectime loop_end_seconds;
  beattime bar_start;
  int32_t bar_number;
  uint16_t tsig_num;
  uint16_t tsig_denom;
};

struct event_note {
  event_header header;
  int32_t note_id;
  int16_t port_index;
  int16_t channel;
  int16_t key;
  double velocity;
};

// The payload ends at 16 + 2 + 3 = 21, and 4-byte alignment pads the record to 24, so take the
// message length from the MIDI status byte, not from `size`.
struct event_midi {
  event_header header;
  uint16_t port_index;
  uint8_t data[3];
};

// Valid indices run from 0 to size() - 1, and events are ordered by `time`. The header returned by
// `get` stays the list's property; pass the list itself to both calls so that they can reach
// `ctx`.
struct input_events {
  void* ctx;
  uint32_t (*size)(const input_events* list);
  const event_header* (*get)(const input_events* list, uint32_t index);
};

struct output_events {
  void* ctx;
  // Returns false if the event was not accepted, so the caller can't assume that it arrived. The
  // list takes a copy, which lets `event` point to a local record.
  bool (*try_push)(const output_events* list, const event_header* event);
};

// Samples are addressed as data32[channel][frame], or through `data64` for double precision; check
// which pointer is set. Bit n of `constant_mask` says that channel n holds one value throughout,
// so 3 marks both channels of a stereo buffer. It is only a hint: the samples must still be
// written.
struct audio_buffer {
  float** data32;
  double** data64;
  uint32_t channel_count;
  uint32_t latency;
  uint64_t constant_mask;
};

// clap_process_status
inline constexpr int32_t kProcessError = 0;
// Success is not zero: 0 is the error code, so a zero-initialised result reports failure.
inline constexpr int32_t kProcessContinue = 1;
inline constexpr int32_t kProcessContinueIfNotQuiet = 2;
inline constexpr int32_t kProcessTail = 3;
inline constexpr int32_t kProcessSleep = 4;

// `audio_inputs` and `audio_outputs` are arrays with one entry per port; their counts are ports,
// not channels. `transport` may be null when the host has no timeline to offer, so test it before
// use.
struct process {
  int64_t steady_time;
  uint32_t frames_count;
  const event_transport* transport;
  const audio_buffer* audio_inputs;
  audio_buffer* audio_outputs;
  uint32_t audio_inputs_count;
  uint32_t audio_outputs_count;
  const input_events* in_events;
  const output_events* out_events;
};

static_assert(sizeof(event_header) == 16 && alignof(event_header) == 4);
static_assert(offsetof(event_header, time) == 4 && offsetof(event_header, space_id) == 8 &&
              offsetof(event_header, type) == 10 && offsetof(event_header, flags) == 12);

// `key` ends at byte 42 and the double needs 8-byte alignment, so six padding bytes precede
// `value` at 48, giving 48 + 8 = 56.
static_assert(sizeof(event_param_value) == 56 && alignof(event_param_value) == 8);
static_assert(offsetof(event_param_value, param_id) == 16 &&
              offsetof(event_param_value, cookie) == 24 &&
              offsetof(event_param_value, note_id) == 32 &&
              offsetof(event_param_value, port_index) == 36 &&
              offsetof(event_param_value, channel) == 38 &&
              offsetof(event_param_value, key) == 40 && offsetof(event_param_value, value) == 48);

static_assert(sizeof(event_param_gesture) == 20 && alignof(event_param_gesture) == 4);
static_assert(offsetof(event_param_gesture, param_id) == 16);

static_assert(sizeof(event_transport) == 104);
static_assert(
    offsetof(event_transport, flags) == 16 && offsetof(event_transport, song_pos_beats) == 24 &&
    offsetof(event_transport, song_pos_seconds) == 32 && offsetof(event_transport, tempo) == 40 &&
    offsetof(event_transport, tempo_inc) == 48 &&
    offsetof(event_transport, loop_start_beats) == 56 &&
    offsetof(event_transport, loop_end_beats) == 64 &&
    offsetof(event_transport, loop_start_seconds) == 72 &&
    offsetof(event_transport, loop_end_seconds) == 80 &&
    offsetof(event_transport, bar_start) == 88 && offsetof(event_transport, bar_number) == 96 &&
    offsetof(event_transport, tsig_num) == 100 && offsetof(event_transport, tsig_denom) == 102);

static_assert(sizeof(event_note) == 40);
static_assert(offsetof(event_note, note_id) == 16 && offsetof(event_note, port_index) == 20 &&
              offsetof(event_note, channel) == 22 && offsetof(event_note, key) == 24 &&
              offsetof(event_note, velocity) == 32);

static_assert(sizeof(event_midi) == 24);
static_assert(offsetof(event_midi, port_index) == 16 && offsetof(event_midi, data) == 18);

static_assert(sizeof(input_events) == 24);
static_assert(offsetof(input_events, size) == 8 && offsetof(input_events, get) == 16);
static_assert(sizeof(output_events) == 16);
static_assert(offsetof(output_events, try_push) == 8);

static_assert(sizeof(audio_buffer) == 32);
static_assert(offsetof(audio_buffer, data64) == 8 && offsetof(audio_buffer, channel_count) == 16 &&
              offsetof(audio_buffer, latency) == 20 && offsetof(audio_buffer, constant_mask) == 24);

// `frames_count` ends at 12, so four padding bytes precede `transport` at 16. The two 32-bit
// counts fill 40 to 47 together, which leaves `in_events` aligned at 48 without padding.
static_assert(sizeof(process) == 64);
static_assert(offsetof(process, frames_count) == 8 && offsetof(process, transport) == 16 &&
              offsetof(process, audio_inputs) == 24 && offsetof(process, audio_outputs) == 32 &&
              offsetof(process, audio_inputs_count) == 40 &&
              offsetof(process, audio_outputs_count) == 44 && offsetof(process, in_events) == 48 &&
              offsetof(process, out_events) == 56);

}  // namespace clap

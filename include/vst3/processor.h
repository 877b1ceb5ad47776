// IAudioProcessor and the records of one processing call: setup, buffers,
// transport context, parameter changes.
#pragma once

#include "vst3/component.h"
#include "vst3/events.h"
#include "vst3/speakers.h"
#include "vst3/types.h"

namespace vst3 {

// SymbolicSampleSizes
inline constexpr int32 kSample32 = 0;
// The chosen size decides which pointer of AudioBusBuffers is valid. canProcessSampleSize asks for
// support before ProcessSetup fixes the choice.
inline constexpr int32 kSample64 = 1;

// ProcessModes
inline constexpr int32 kRealtime = 0;
inline constexpr int32 kPrefetch = 1;
inline constexpr int32 kOffline = 2;

// getTailSamples answers
inline constexpr uint32 kNoTail = 0;
// This is a marker and not a length. Test for it before adding to it, since 0xFFFFFFFF + 1 wraps
// to 0 and would look like kNoTail.
inline constexpr uint32 kInfiniteTail = 0xFFFFFFFF;

// Passed to setupProcessing before processing starts, so that buffers and rate-dependent values
// can be prepared outside the process call.
struct ProcessSetup {
  int32 processMode;
  int32 symbolicSampleSize;
  // An upper bound: ProcessData::numSamples may be smaller and may vary from call to call, so size
  // buffers by this value and loop by numSamples.
  int32 maxSamplesPerBlock;
  SampleRate sampleRate;
};

// Describes one bus. Samples are not interleaved: the sample at position s of channel c is
// channelBuffers32[c][s], or the 64-bit counterpart.
struct AudioBusBuffers {
  int32 numChannels;
  // With channels 0 and 1 silent the value is 3. The field has 64 bits, so channels from 64 upward
  // have no flag, and the shift must be done on a 64-bit one.
  uint64 silenceFlags;  // bit n set = channel n is silent
  union {               // the valid member follows symbolicSampleSize
    Sample32** channelBuffers32;
    Sample64** channelBuffers64;
  };
};

struct Chord {
  // Keeps the 12 interval bits and drops the four covered by kReservedMask. chordMask is signed,
  // so mask it before comparing or shifting.
  static constexpr uint16 kChordMask = 0x0FFF;
  static constexpr uint16 kReservedMask = 0xF000;

  uint8 keyNote;
  uint8 rootNote;   // lowest note
  // The key note has no bit, so an interval of n semitones is bit n - 1. A major triad has
  // intervals 4 and 7, giving bits 3 and 6, or 0x48.
  int16 chordMask;  // intervals above the key note, bit 0 = minor second
};

// The rate is a whole number corrected by flags. 29.97 drop-frame is framesPerSecond 30 with both
// flags set (3), where the pull-down means 30 * 1000 / 1001.
struct FrameRate {
  // flags bits
  static constexpr uint32 kPullDownRate = 1;
  static constexpr uint32 kDropRate = 2;

  uint32 framesPerSecond;
  uint32 flags;
};

// The state word mixes two kinds of bits: the transport status in bits 1 to 3, and from bit 8
// upward the marks telling which optional fields hold usable values.
struct ProcessContext {
  // state bits
  static constexpr uint32 kPlaying = 1u << 1;
  static constexpr uint32 kCycleActive = 1u << 2;
  static constexpr uint32 kRecording = 1u << 3;
  static constexpr uint32 kSystemTimeValid = 1u << 8;
  static constexpr uint32 kProjectTimeMusicValid = 1u << 9;
  static constexpr uint32 kTempoValid = 1u << 10;
  static constexpr uint32 kBarPositionValid = 1u << 11;
  static constexpr uint32 kCycleValid = 1u << 12;
  static constexpr uint32 kTimeSigValid = 1u << 13;
  static constexpr uint32 kSmpteValid = 1u << 14;
  static constexpr uint32 kClockValid = 1u << 15;
  // Bit 16 has no name here, so the validity bits are not one unbroken run and should be used by
  // name rather than by counting.
  static constexpr uint32 kContTimeValid = 1u << 17;
  static constexpr uint32 kChordValid = 1u << 18;

  // Test the matching bit before reading an optional field. A state of 0x402 means playing with a
  // valid tempo, while the time signature must not be used.
  uint32 state;
  double sampleRate;              // always valid
  TSamples projectTimeSamples;    // always valid
  int64 systemTime;               // nanoseconds
  TSamples continousTimeSamples;  // not looped
  // Counted in quarter notes, not samples. At 120 beats per minute and 48000 Hz, one quarter note
  // lasts 24000 samples.
  TQuarterNotes projectTimeMusic;
  TQuarterNotes barPositionMusic;  // start of the current bar
  // Start and end share the one validity bit kCycleValid. kCycleActive says separately whether
  // looping is switched on.
  TQuarterNotes cycleStartMusic;
  TQuarterNotes cycleEndMusic;
  double tempo;  // beats per minute
  int32 timeSigNumerator;
  int32 timeSigDenominator;
  Chord chord;
  int32 smpteOffsetSubframes;  // 1/80 frame
  FrameRate frameRate;
  // With 24 clocks per quarter, 120 beats per minute and 48000 Hz, clocks are 1000 samples apart.
  // A negative value means that the nearest clock lies before the block start.
  int32 samplesToNextClock;  // MIDI clock (24 per quarter); may be negative
};

// ProcessData needs only pointers to these, and IParameterChanges is not defined until further
// down.
struct IParameterChanges;
struct IEventList;

// The whole input and output of one process call. The memory behind the pointers belongs to the
// caller and should not be kept beyond the call.
struct ProcessData {
  int32 processMode;
  int32 symbolicSampleSize;
  // May be 0 when a host only delivers parameter changes, so those have to be handled even without
  // audio.
  int32 numSamples;
  int32 numInputs;
  int32 numOutputs;
  // Points to numInputs bus records, as outputs does to numOutputs. With a count of 0 there is no
  // element to read.
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  IParameterChanges* inputParameterChanges;   // may be null
  IParameterChanges* outputParameterChanges;  // may be null
  IEventList* inputEvents;                    // may be null
  IEventList* outputEvents;                   // may be null
  ProcessContext* processContext;             // may be null
};

static_assert(sizeof(ProcessSetup) == 24 && alignof(ProcessSetup) == 8);
static_assert(offsetof(ProcessSetup, processMode) == 0);
static_assert(offsetof(ProcessSetup, symbolicSampleSize) == 4);
static_assert(offsetof(ProcessSetup, maxSamplesPerBlock) == 8);
static_assert(offsetof(ProcessSetup, sampleRate) == 16);

// numChannels is followed by 4 bytes of padding, which puts silenceFlags at 8. Both union members
// start at 16.
static_assert(sizeof(AudioBusBuffers) == 24 && alignof(AudioBusBuffers) == 8);
static_assert(offsetof(AudioBusBuffers, numChannels) == 0);
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 8);
static_assert(offsetof(AudioBusBuffers, channelBuffers32) == 16);
static_assert(offsetof(AudioBusBuffers, channelBuffers64) == 16);

static_assert(sizeof(Chord) == 4 && alignof(Chord) == 2);
static_assert(offsetof(Chord, keyNote) == 0);
static_assert(offsetof(Chord, rootNote) == 1);
static_assert(offsetof(Chord, chordMask) == 2);

static_assert(sizeof(FrameRate) == 8 && alignof(FrameRate) == 4);
static_assert(offsetof(FrameRate, framesPerSecond) == 0);
static_assert(offsetof(FrameRate, flags) == 4);

// The last field ends at 108, and 4 padding bytes round the size up to a multiple of 8.
static_assert(sizeof(ProcessContext) == 112 && alignof(ProcessContext) == 8);
static_assert(offsetof(ProcessContext, state) == 0);
static_assert(offsetof(ProcessContext, sampleRate) == 8);
static_assert(offsetof(ProcessContext, projectTimeSamples) == 16);
static_assert(offsetof(ProcessContext, systemTime) == 24);
static_assert(offsetof(ProcessContext, continousTimeSamples) == 32);
static_assert(offsetof(ProcessContext, projectTimeMusic) == 40);
static_assert(offsetof(ProcessContext, barPositionMusic) == 48);
static_assert(offsetof(ProcessContext, cycleStartMusic) == 56);
static_assert(offsetof(ProcessContext, cycleEndMusic) == 64);
static_assert(offsetof(ProcessContext, tempo) == 72);
static_assert(offsetof(ProcessContext, timeSigNumerator) == 80);
static_assert(offsetof(ProcessContext, timeSigDenominator) == 84);
static_assert(offsetof(ProcessContext, chord) == 88);
static_assert(offsetof(ProcessContext, smpteOffsetSubframes) == 92);
static_assert(offsetof(ProcessContext, frameRate) == 96);
static_assert(offsetof(ProcessContext, samplesToNextClock) == 104);

// Five 4-byte fields end at 20, padding brings the first pointer to 24, and seven pointers of 8
// bytes reach 80.
static_assert(sizeof(ProcessData) == 80 && alignof(ProcessData) == 8);
static_assert(offsetof(ProcessData, processMode) == 0);
static_assert(offsetof(ProcessData, symbolicSampleSize) == 4);
static_assert(offsetof(ProcessData, numSamples) == 8);
static_assert(offsetof(ProcessData, numInputs) == 12);
static_assert(offsetof(ProcessData, numOutputs) == 16);
static_assert(offsetof(ProcessData, inputs) == 24);
static_assert(offsetof(ProcessData, outputs) == 32);
static_assert(offsetof(ProcessData, inputParameterChanges) == 40);
static_assert(offsetof(ProcessData, outputParameterChanges) == 48);
static_assert(offsetof(ProcessData, inputEvents) == 56);
static_assert(offsetof(ProcessData, outputEvents) == 64);
static_assert(offsetof(ProcessData, processContext) == 72);

// ---------------------------------------------------------------------------
// IParamValueQueue (base FUnknown)
// The points of one parameter within a block, ordered by sample offset.
inline constexpr TUID IParamValueQueue_iid =
    make_iid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);

// A reader loops index from 0 to getPointCount() - 1. Offsets are relative to the start of the
// block, so a parameter can change several times within it.
struct IParamValueQueueVtbl {
  tresult (*queryInterface)(void* self, const uint8_t* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  ParamID (*getParameterId)(void* self);
  int32 (*getPointCount)(void* self);
  // Both results come through pointers, so use them only after the tresult has shown success.
  tresult (*getPoint)(void* self, int32 index, int32* sampleOffset, ParamValue* value);
  // On success index receives the position of the point, which depends on its offset because the
  // queue is kept in order.
  tresult (*addPoint)(void* self, int32 sampleOffset, ParamValue value, int32* index);
};

struct IParamValueQueue {
  const IParamValueQueueVtbl* vtbl;
  using Vtbl = IParamValueQueueVtbl;
  static constexpr TUID iid = IParamValueQueue_iid;
};

static_assert(sizeof(IParamValueQueueVtbl) == 7 * kSlotSize);
static_assert(offsetof(IParamValueQueueVtbl, getParameterId) == 3 * kSlotSize);
static_assert(offsetof(IParamValueQueueVtbl, getPointCount) == 4 * kSlotSize);
static_assert(offsetof(IParamValueQueueVtbl, getPoint) == 5 * kSlotSize);
static_assert(offsetof(IParamValueQueueVtbl, addPoint) == 6 * kSlotSize);

// ---------------------------------------------------------------------------
// IParameterChanges (base FUnknown)
// One queue per changed parameter.
inline constexpr TUID IParameterChanges_iid =
    make_iid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);

// Reading is a nested walk: getParameterCount, then getParameterData for one queue, then its
// points. Writing goes through addParameterData and then addPoint on the queue it returns.
struct IParameterChangesVtbl {
  tresult (*queryInterface)(void* self, const uint8_t* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  int32 (*getParameterCount)(void* self);
  // The queue remains the property of this object. It comes without a reference for the caller,
  // who must not release it.
  IParamValueQueue* (*getParameterData)(void* self, int32 index);
  // The ID is passed by pointer, not by value, while index is an output for the position of the
  // queue.
  IParamValueQueue* (*addParameterData)(void* self, const ParamID* id, int32* index);
};

struct IParameterChanges {
  const IParameterChangesVtbl* vtbl;
  using Vtbl = IParameterChangesVtbl;
  static constexpr TUID iid = IParameterChanges_iid;
};

static_assert(sizeof(IParameterChangesVtbl) == 6 * kSlotSize);
static_assert(offsetof(IParameterChangesVtbl, getParameterCount) == 3 * kSlotSize);
static_assert(offsetof(IParameterChangesVtbl, getParameterData) == 4 * kSlotSize);
static_assert(offsetof(IParameterChangesVtbl, addParameterData) == 5 * kSlotSize);

// ---------------------------------------------------------------------------
// IAudioProcessor (base FUnknown)
inline constexpr TUID IAudioProcessor_iid =
    make_iid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);

// The usual sequence is to negotiate buses and sample size, call setupProcessing, switch on with
// setProcessing, and then call process repeatedly. process runs on the audio thread, so blocking
// and allocating are kept to the earlier calls.
struct IAudioProcessorVtbl {
  tresult (*queryInterface)(void* self, const uint8_t* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  // The two pointers are arrays of numIns and numOuts arrangements, one per bus in bus order. A
  // refusal is reported by the result, after which getBusArrangement tells what the processor
  // uses.
  tresult (*setBusArrangements)(void* self, SpeakerArrangement* inputs, int32 numIns,
                                SpeakerArrangement* outputs, int32 numOuts);
  tresult (*getBusArrangement)(void* self, BusDirection dir, int32 index, SpeakerArrangement* arr);
  tresult (*canProcessSampleSize)(void* self, int32 symbolicSampleSize);
  uint32 (*getLatencySamples)(void* self);
  // Must come before process, since it fixes the sample size, block limit and rate on which the
  // ProcessData of later calls relies.
  tresult (*setupProcessing)(void* self, ProcessSetup* setup);
  tresult (*setProcessing)(void* self, TBool state);
  tresult (*process)(void* self, ProcessData* data);
  // Answers with a sample count or one of the markers kNoTail and kInfiniteTail.
  uint32 (*getTailSamples)(void* self);
};

struct IAudioProcessor {
  const IAudioProcessorVtbl* vtbl;
  using Vtbl = IAudioProcessorVtbl;
  static constexpr TUID iid = IAudioProcessor_iid;
};

static_assert(sizeof(IAudioProcessorVtbl) == 11 * kSlotSize);
static_assert(offsetof(IAudioProcessorVtbl, setBusArrangements) == 3 * kSlotSize);
static_assert(offsetof(IAudioProcessorVtbl, getBusArrangement) == 4 * kSlotSize);
static_assert(offsetof(IAudioProcessorVtbl, canProcessSampleSize) == 5 * kSlotSize);
static_assert(offsetof(IAudioProcessorVtbl, getLatencySamples) == 6 * kSlotSize);
static_assert(offsetof(IAudioProcessorVtbl, setupProcessing) == 7 * kSlotSize);
static_assert(offsetof(IAudioProcessorVtbl, setProcessing) == 8 * kSlotSize);
static_assert(offsetof(IAudioProcessorVtbl, process) == 9 * kSlotSize);
static_assert(offsetof(IAudioProcessorVtbl, getTailSamples) == 10 * kSlotSize);

// ---------------------------------------------------------------------------
// IAudioPresentationLatency (base FUnknown)
inline constexpr TUID IAudioPresentationLatency_iid =
    make_iid(0x309ECE78, 0xEB7D4FAE, 0x8B2225D9, 0x09FD08B6);

struct IAudioPresentationLatencyVtbl {
  tresult (*queryInterface)(void* self, const uint8_t* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  // Set per bus, chosen by direction and index. It tells the plug-in about delay outside it,
  // whereas getLatencySamples reports the delay it causes itself.
  tresult (*setAudioPresentationLatencySamples)(void* self, BusDirection dir, int32 busIndex,
                                                uint32 latencyInSamples);
};

struct IAudioPresentationLatency {
  const IAudioPresentationLatencyVtbl* vtbl;
  using Vtbl = IAudioPresentationLatencyVtbl;
  static constexpr TUID iid = IAudioPresentationLatency_iid;
};

static_assert(sizeof(IAudioPresentationLatencyVtbl) == 4 * kSlotSize);
static_assert(offsetof(IAudioPresentationLatencyVtbl, setAudioPresentationLatencySamples) ==
              3 * kSlotSize);
// ---------------------------------------------------------------------------
// IProcessContextRequirements: the ProcessContext fields a processor needs.

// getProcessContextRequirements bits
inline constexpr uint32 kNeedSystemTime = 1u << 0;
// These bits have their own numbering and are not the ProcessContext state bits: kNeedTempo is bit
// 6, kTempoValid bit 10. Mixing the two sets would compile and select the wrong fields.
inline constexpr uint32 kNeedContinousTimeSamples = 1u << 1;
inline constexpr uint32 kNeedProjectTimeMusic = 1u << 2;
inline constexpr uint32 kNeedBarPositionMusic = 1u << 3;
// One bit covers both cycleStartMusic and cycleEndMusic.
inline constexpr uint32 kNeedCycleMusic = 1u << 4;
inline constexpr uint32 kNeedSamplesToNextClock = 1u << 5;
inline constexpr uint32 kNeedTempo = 1u << 6;
inline constexpr uint32 kNeedTimeSignature = 1u << 7;
inline constexpr uint32 kNeedChord = 1u << 8;
inline constexpr uint32 kNeedFrameRate = 1u << 9;
// Requests the status bits for playing, cycle and recording. Needing tempo as well gives 0x400 |
// 0x40 = 0x440.
inline constexpr uint32 kNeedTransportState = 1u << 10;

// ---------------------------------------------------------------------------
// IProcessContextRequirements (base FUnknown)
inline constexpr TUID IProcessContextRequirements_iid =
    make_iid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);

// A host asks for this interface by queryInterface and reads the mask. Requesting a field does not
// guarantee it, so process must still check the validity bits in state.
struct IProcessContextRequirementsVtbl {
  tresult (*queryInterface)(void* self, const uint8_t* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  uint32 (*getProcessContextRequirements)(void* self);
};

struct IProcessContextRequirements {
  const IProcessContextRequirementsVtbl* vtbl;
  using Vtbl = IProcessContextRequirementsVtbl;
  static constexpr TUID iid = IProcessContextRequirements_iid;
};

static_assert(sizeof(IProcessContextRequirementsVtbl) == 4 * kSlotSize);
static_assert(offsetof(IProcessContextRequirementsVtbl, getProcessContextRequirements) ==
              3 * kSlotSize);

}  // namespace vst3

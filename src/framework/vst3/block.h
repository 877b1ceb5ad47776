// One host process call turned into one or more ProcessAudio calls: channel
// views of the host's buffers, note events, sample-accurate parameter
// changes applied between sub-blocks, and notes sent back to the host.
#pragma once

#include <cstdint>

#include "framework/errors/error.h"
#include "framework/process/context.h"
#include "framework/vst3/program_handover.h"
#include "vst3/processor.h"

namespace tessel::process {

// The instance's side of processing (audio thread).
class BlockClient {
 public:
  virtual ~BlockClient() = default;
  // The processor's ProcessAudio for the block or sub-block in ctx.
  virtual void ProcessAudio(Context& ctx) = 0;
  // After a change applied during processing: the ID is registered and the
  // value finite, clamped to 0..1.
  virtual void AutomationParameterChanged(uint32_t id, double normalized) = 0;
  // Each change just before it is applied (host-call tracing).
  virtual void TraceParameterChange(const ParameterChange& change) = 0;
};

// The ProcessContext fields that the transport translation reads, as
// IProcessContextRequirements bits: transport state, tempo, time signature,
// musical position, bar position, cycle, continuous time and the samples to
// the next clock (system time, chord and frame rate are not read).
inline constexpr uint32_t kTransportContextRequirements =
    vst3::kNeedTransportState | vst3::kNeedTempo | vst3::kNeedTimeSignature |
    vst3::kNeedProjectTimeMusic | vst3::kNeedBarPositionMusic | vst3::kNeedCycleMusic |
    vst3::kNeedContinousTimeSamples | vst3::kNeedSamplesToNextClock;

// "process: host requested an unsupported sample size"
const Error& errSampleSize();
// "process: block larger than the maximum block size"
const Error& errBlockTooLarge();

// Processes one block with a published context. sampleRate is the rate of
// the last setup; programs is the instance's program list or null.
Error ProcessBlock(Context& ctx, const vst3::ProcessData& data, double sampleRate,
                   BlockClient& client, ProgramHandOver* programs);

// Velocity 0..1 of a host note as a MIDI value 0..127.
uint8_t velocityToMIDI(float velocity);

}  // namespace tessel::process

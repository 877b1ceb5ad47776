/*
 * Builds the argument of a process() call over buffers it owns. The constructor wires the record
 * to the bus structures and those to the channel buffers. Nothing resizes the buffers afterwards,
 * so the pointers hold for the object's life, and the setters only change the record or the sample
 * values between calls.
 */
#include "support/process_block.h"

#include <algorithm>

namespace testhost {

ProcessBlock::ProcessBlock(int32_t capacity, int32_t processMode)
    : capacity_(std::max(capacity, 0)) {
  for (int c = 0; c < 2; ++c) {
    in_[c].assign(static_cast<size_t>(capacity_), 0.0f);
    out_[c].assign(static_cast<size_t>(capacity_), 0.0f);
    inPtrs_[c] = in_[c].data();
    outPtrs_[c] = out_[c].data();
  }
  inBus_.numChannels = 2;
  inBus_.channelBuffers32 = inPtrs_;
  outBus_.numChannels = 2;
  outBus_.channelBuffers32 = outPtrs_;
  data_.processMode = processMode;
  data_.symbolicSampleSize = vst3::kSample32;
  data_.numSamples = capacity_;
  data_.numInputs = 1;
  data_.numOutputs = 1;
  data_.inputs = &inBus_;
  data_.outputs = &outBus_;
}

// With a capacity of 512, a request for 600 becomes 512 and -1 becomes 0.
void ProcessBlock::SetNumSamples(int32_t n) { data_.numSamples = std::clamp(n, 0, capacity_); }

std::span<float> ProcessBlock::Input(int c) {
  // Clamped again because data() lets a test store any numSamples, while the span must stay inside
  // the buffer.
  return {in_[c].data(), static_cast<size_t>(std::clamp(data_.numSamples, 0, capacity_))};
}

std::span<float> ProcessBlock::Output(int c) {
  return {out_[c].data(), static_cast<size_t>(std::clamp(data_.numSamples, 0, capacity_))};
}

// Fills the whole capacity and not just numSamples, so the value is also there if the block is
// made longer later.
void ProcessBlock::FillInput(float value) {
  for (auto& ch : in_) std::fill(ch.begin(), ch.end(), value);
}

void ProcessBlock::FillOutput(float value) {
  for (auto& ch : out_) std::fill(ch.begin(), ch.end(), value);
}

void ProcessBlock::SetContext(const vst3::ProcessContext& context) {
  // The record points at this member copy, so the caller's context may go out of scope.
  context_ = context;
  data_.processContext = &context_;
}

vst3::ProcessContext ProcessBlock::MakeContext(double sampleRate, double tempo, bool playing) {
  vst3::ProcessContext c{};
  c.sampleRate = sampleRate;
  c.tempo = tempo;
  c.timeSigNumerator = 4;
  c.timeSigDenominator = 4;
  // The fields not set here stay zero, and no flag claims them valid.
  c.state = vst3::ProcessContext::kTempoValid | vst3::ProcessContext::kTimeSigValid |
            (playing ? vst3::ProcessContext::kPlaying : 0u);
  return c;
}

vst3::ProcessSetup MakeSetup(double sampleRate, int32_t maxSamplesPerBlock, int32_t processMode,
                             int32_t sampleSize) {
  vst3::ProcessSetup s{};
  s.processMode = processMode;
  s.symbolicSampleSize = sampleSize;
  s.maxSamplesPerBlock = maxSamplesPerBlock;
  s.sampleRate = sampleRate;
  return s;
}

}  // namespace testhost

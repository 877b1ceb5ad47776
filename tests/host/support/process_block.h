// A host ProcessData for one stereo input and one stereo output bus of 32-bit
// samples, owning its buffers, with optional transport context, parameter
// changes and event lists.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "vst3/processor.h"

namespace testhost {

class ProcessBlock {
 public:
  // Buffers for up to `capacity` samples; the block starts with numSamples ==
  // capacity, silent input and output, and no context.
  explicit ProcessBlock(int32_t capacity, int32_t processMode = vst3::kRealtime);
  ProcessBlock(const ProcessBlock&) = delete;
  ProcessBlock& operator=(const ProcessBlock&) = delete;

  // The record to pass to process(); its pointers point into this object.
  // Tests may change any field to build malformed calls.
  vst3::ProcessData& data() { return data_; }
  vst3::ProcessData* get() { return &data_; }

  int32_t Capacity() const { return capacity_; }
  // numSamples of the next call (0..capacity).
  void SetNumSamples(int32_t n);

  // Channel c (0 = left, 1 = right) of the input and output bus, numSamples long.
  std::span<float> Input(int c);
  std::span<float> Output(int c);
  // Fills both input channels with value / fills the output with value.
  void FillInput(float value);
  void FillOutput(float value);

  vst3::AudioBusBuffers& InputBus() { return inBus_; }
  vst3::AudioBusBuffers& OutputBus() { return outBus_; }

  // Transport context: SetContext stores a copy and points the record at it.
  vst3::ProcessContext& Context() { return context_; }
  void SetContext(const vst3::ProcessContext& context);
  void ClearContext() { data_.processContext = nullptr; }

  void SetInputChanges(vst3::IParameterChanges* changes) { data_.inputParameterChanges = changes; }
  void SetOutputChanges(vst3::IParameterChanges* changes) {
    data_.outputParameterChanges = changes;
  }
  void SetInputEvents(vst3::IEventList* events) { data_.inputEvents = events; }
  void SetOutputEvents(vst3::IEventList* events) { data_.outputEvents = events; }

  // A context at `sampleRate` with tempo and time signature valid.
  static vst3::ProcessContext MakeContext(double sampleRate, double tempo = 120.0,
                                          bool playing = true);

 private:
  int32_t capacity_;
  std::vector<float> in_[2];
  std::vector<float> out_[2];
  float* inPtrs_[2];
  float* outPtrs_[2];
  vst3::AudioBusBuffers inBus_{};
  vst3::AudioBusBuffers outBus_{};
  vst3::ProcessContext context_{};
  vst3::ProcessData data_{};
};

// The ProcessSetup that goes with such blocks.
vst3::ProcessSetup MakeSetup(double sampleRate, int32_t maxSamplesPerBlock,
                             int32_t processMode = vst3::kRealtime,
                             int32_t sampleSize = vst3::kSample32);

}  // namespace testhost

// The host's transport state for one block, in the framework's own terms.
#pragma once

#include <cstdint>

namespace tessel::process {

// A value is meaningful only when its Has… flag is set; otherwise it is 0.
struct TransportInfo {
  bool IsPlaying = false;
  bool IsRecording = false;
  bool IsCycling = false;
  double Tempo = 0;  // beats per minute
  int32_t TimeSigNumerator = 0;
  int32_t TimeSigDenominator = 0;
  double ProjectTimeMusic = 0;  // quarter notes
  double BarPositionMusic = 0;  // quarter notes
  double CycleStartMusic = 0;   // quarter notes
  double CycleEndMusic = 0;     // quarter notes
  int64_t ProjectTimeSamples = 0;
  int64_t ContinuousTimeSamples = 0;
  int32_t SamplesToNextClock = 0;
  bool HasTempo = false;
  bool HasTimeSignature = false;
  bool HasMusicalTime = false;
  bool HasBarPosition = false;
  bool HasCycle = false;
  bool HasContinuousTime = false;

  bool operator==(const TransportInfo&) const = default;
};

}  // namespace tessel::process

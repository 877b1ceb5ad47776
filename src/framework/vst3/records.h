// Framework copies of the VST 3 records that cross the component interface.
// The entry points convert between these and the host's raw records.
#pragma once

#include <cstdint>
#include <string>

namespace tessel::plugin {

struct BusInfo {
  int32_t MediaType = 0;
  int32_t Direction = 0;
  int32_t ChannelCount = 0;
  std::string Name;
  int32_t BusType = 0;
  uint32_t Flags = 0;  // 1 = kDefaultActive
};

struct ProcessSetup {
  int32_t ProcessMode = 0;
  int32_t SymbolicSampleSize = 0;
  int32_t MaxSamplesPerBlock = 0;
  double SampleRate = 0;
};

struct RoutingInfo {
  int32_t MediaType = 0;
  int32_t BusIndex = 0;
  int32_t Channel = 0;
};

struct ParameterInfo {
  uint32_t ID = 0;
  std::string Title;
  std::string ShortTitle;
  std::string Units;
  int32_t StepCount = 0;
  double DefaultValue = 0;
  int32_t UnitID = 0;
  int32_t Flags = 0;
};

}  // namespace tessel::plugin

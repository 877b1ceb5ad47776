// One sample-accurate parameter change collected from the host.
#pragma once

#include <cstdint>

namespace tessel::process {

struct ParameterChange {
  uint32_t ParamID = 0;
  double Value = 0;          // normalized
  int32_t SampleOffset = 0;  // as the host sent it; may lie outside the block

  bool operator==(const ParameterChange&) const = default;
};

}  // namespace tessel::process

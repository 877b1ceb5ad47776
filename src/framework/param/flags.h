// Parameter flags: the VST 3 ParameterInfo flag bits. The framework passes
// them to the host and interprets none of them itself.
#pragma once

#include <cstdint>

namespace tessel::param {

inline constexpr uint32_t CanAutomate = 0x1;
inline constexpr uint32_t IsReadOnly = 0x2;
inline constexpr uint32_t IsWrapAround = 0x4;
inline constexpr uint32_t IsList = 0x8;
inline constexpr uint32_t IsHidden = 0x10;
inline constexpr uint32_t IsProgramChange = 0x8000;
inline constexpr uint32_t IsBypass = 0x10000;

}  // namespace tessel::param

// Parameter flags a plug-in declares: how hosts may show and automate a
// parameter. The framework interprets none of them itself; each format hands
// them to its host in the host's terms.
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
// Not a host flag: the plug-in's programs leave this parameter as it is, so
// a format that writes programs out as presets leaves it out of them.
inline constexpr uint32_t IsOutsidePrograms = 0x40000000;
// The flags a host sees; the others are the framework's own.
inline constexpr uint32_t HostFlags =
    CanAutomate | IsReadOnly | IsWrapAround | IsList | IsHidden | IsProgramChange | IsBypass;

}  // namespace tessel::param

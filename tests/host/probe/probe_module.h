// What the probe module tells its host tests besides the VST 3 interface:
// counters of what happened to its processors, read through the exported
// function probeCounts.
#pragma once

#include <cstdint>

namespace probe {

struct Counts {
  int32_t created;     // processors made by the classes
  int32_t terminated;  // successful and failed Terminate calls
  int32_t destroyed;   // processors destroyed
};

using CountsFunc = void (*)(Counts* out);
inline constexpr const char* kCountsSymbol = "probeCounts";

// The classes, in factory order. Their names test the cut of the 64-byte
// class-name field: 70 ASCII bytes, and a 2-byte character on bytes 63-64.
inline constexpr int32_t kPlain = 0;               // no programs, no MIDI mapping
inline constexpr int32_t kMapper = 1;              // a MIDI controller mapper (mapping nothing)
inline constexpr int32_t kFailingTerminate = 2;    // Terminate fails
inline constexpr int32_t kThrowingInitialize = 3;  // Initialize throws
inline constexpr int32_t kClassCount = 4;

inline constexpr const char* kClassIDs[kClassCount] = {
    "org.tessel.probe.plain", "org.tessel.probe.mapper", "org.tessel.probe.failing-terminate",
    "org.tessel.probe.throwing-initialize"};

inline constexpr const char* kTerminateError = "terminate refused";
inline constexpr const char* kInitializeException = "initialize exploded";

}  // namespace probe

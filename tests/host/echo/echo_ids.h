// The echo module's parameters and their values, shared by the module and
// the tests that drive it.
#pragma once

#include <cstdint>

namespace echo {

inline constexpr uint32_t kLevel = 0;         // written to output channel 1 (Show = level)
inline constexpr uint32_t kOther = 1;         // no effect
inline constexpr uint32_t kShow = 2;          // what channel 1 shows, 0..2
inline constexpr uint32_t kFail = 3;          // which call fails, 0..5
inline constexpr uint32_t kLatency = 4;       // latency in samples, 0..1000
inline constexpr uint32_t kTerminations = 5;  // Terminate calls so far, 0..100
inline constexpr uint32_t kLongTitle = 6;     // a title of 200 characters
inline constexpr uint32_t kPairTitle = 7;     // 126 units and a surrogate pair
inline constexpr int32_t kParameterCount = 8;

inline constexpr int kShowLevel = 0;
inline constexpr int kShowProjectSamples = 1;
inline constexpr int kShowProjectMusic = 2;

inline constexpr int kFailInitialize = 1;
inline constexpr int kFailSetActive = 2;
inline constexpr int kFailSetProcessing = 3;
inline constexpr int kFailTerminate = 4;
// Initialize, SetActive and ProcessAudio throw.
inline constexpr int kFailThrow = 5;

}  // namespace echo

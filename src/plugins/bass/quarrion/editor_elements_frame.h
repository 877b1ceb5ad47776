// What the panel's third row shows (editor_elements.h): a small value
// record, so that the frame of the whole panel can hold it.
#pragma once

#include <array>
#include <string>

namespace quarrion::bass {

// Output, Harmonics, Mode, Program, Bypass, Listen.
inline constexpr int bassElementCount = 6;
// Input level, output level, gain reduction.
inline constexpr int bassMeterCount = 3;

// A meter without its parameter.
inline constexpr int bassMeterAbsent = -1000000;

// An element without its parameter is -1 in `values`, a meter
// bassMeterAbsent in `meters`.
struct bassElementsFrame {
  std::array<int, bassElementCount> values{-1, -1, -1, -1, -1, -1};  // dial frame, or choice
  std::array<std::string, bassElementCount> texts;                   // dial caption, or choice name
  std::array<int, bassMeterCount> meters{bassMeterAbsent, bassMeterAbsent,
                                         bassMeterAbsent};  // quarter decibels
  std::array<bool, 2> clips{};                              // the level meters' clip marks
  bool operator==(const bassElementsFrame&) const = default;
};

}  // namespace quarrion::bass

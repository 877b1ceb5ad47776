// The LV2 port list of a plug-in, derived from what its processor declares:
// one audio port per channel of each audio bus (inputs, then outputs), one
// control port per parameter in registry order, and a latency output port
// only when the processor reports latency. The DSP, the UI and the Turtle
// writer all build it the same way, so port indices and symbols agree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/errors/error.h"

namespace tessel::param {
class Parameter;
}
namespace tessel::plugin {
class Processor;
}

namespace tessel::lv2 {

// A port group (port-groups): the channels of an audio bus, or the
// controls of one of the processor's parameter groups.
struct PortGroup {
  enum Kind { Mono, Stereo, Controls };
  Kind kind = Controls;
  std::string symbol;  // "in", "out", "in_2"; "crossover_group" ...
  std::string name;    // the bus's or the parameter group's name
  // Audio: the direction, and whether it is the first bus of it (the
  // plug-in's main input or output).
  bool input = true;
  bool main = false;
};

struct AudioPort {
  uint32_t index = 0;
  bool input = true;
  std::string symbol;  // "in_left", "out_right", "in_1" ...
  std::string name;    // "In Left" ...
  // Its bus's group (an index into PortLayout::groups) and its channel's
  // place there ("left", "right", "center"); -1 for buses of more channels.
  int group = -1;
  std::string channel;
};

struct ControlPort {
  uint32_t index = 0;
  uint32_t paramID = 0;
  // The host's bypass: lv2:enabled, 1 processes and 0 bypasses, the
  // inverse of the parameter's normalized value.
  bool enabled = false;
  // A read-only parameter: an output port the plug-in writes.
  bool output = false;
  std::string symbol;
  // The processor's parameter (valid while the processor lives).
  param::Parameter* param = nullptr;
  // Its parameter group (an index into PortLayout::groups), or -1.
  int group = -1;
};

struct PortLayout {
  std::vector<AudioPort> audio;
  uint32_t audioInputs = 0;
  uint32_t audioOutputs = 0;
  std::vector<ControlPort> controls;
  // The mono and stereo buses' groups, then the parameter groups that have
  // a port, in the processor's order.
  std::vector<PortGroup> groups;
  std::optional<uint32_t> latency;
  uint32_t count = 0;

  // The control port of a parameter, or null.
  const ControlPort* ForParam(uint32_t id) const;
  // The control port with this port index, or null.
  const ControlPort* ForIndex(uint32_t index) const;
};

// The LV2 symbol of a parameter name: lower-case ASCII letters and digits,
// other runs of characters as one '_' ("Split Frequency" ->
// "split_frequency"); hosts store symbols in sessions, so a name's symbol
// never changes.
std::string SymbolOf(std::string_view name);

// The layout of `processor`'s buses and parameters. Program selectors have
// no port (programs are presets); two parameters with the same symbol are
// an error ("lv2 ports: duplicate symbol split"), and so is a group whose
// symbol is taken (groups share the ports' names).
Result<PortLayout> LayoutOf(plugin::Processor& processor);

// The port value of a normalized parameter value, and back. A NaN port
// value gives `current`; infinities reach the ends of the range.
float PortValue(const ControlPort& port, double normalized);
double NormalizedOf(const ControlPort& port, float value, double current);

}  // namespace tessel::lv2

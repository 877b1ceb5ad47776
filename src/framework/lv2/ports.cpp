/*
 * Derives the LV2 port list from a processor's buses and parameters, and converts control values
 * between port and parameter. LayoutOf numbers the ports in one running count: audio inputs, audio
 * outputs, controls, then latency if there is any. The same buses and parameters therefore give
 * the same indexes, while adding one shifts those after it. The layout keeps raw parameter
 * pointers, so it must not be used after the processor is gone.
 */
#include "framework/lv2/ports.h"

#include <cmath>
#include <set>

#include "framework/bus/bus.h"
#include "framework/param/flags.h"
#include "framework/param/parameter.h"
#include "framework/param/registry.h"
#include "framework/plugin/processor.h"

namespace tessel::lv2 {

// The result points into controls and holds only while that list is unchanged. A parameter without
// a port gives null.
const ControlPort* PortLayout::ForParam(uint32_t id) const {
  for (const ControlPort& c : controls)
    if (c.paramID == id) return &c;
  return nullptr;
}

// Null also for the index of an audio port or the latency port, as only controls are searched.
const ControlPort* PortLayout::ForIndex(uint32_t index) const {
  for (const ControlPort& c : controls)
    if (c.index == index) return &c;
  return nullptr;
}

// Builds a name that LV2 accepts as a symbol: ASCII letters, digits and underscores, with no digit
// in front. "Low Cut (Hz)" becomes "low_cut_hz".
std::string SymbolOf(std::string_view name) {
  std::string s;
  bool gap = false;
  for (const char ch : name) {
    const unsigned char c = static_cast<unsigned char>(ch);
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!word) {
      // Only notes that a separator is due; it is written before the next letter or digit. Runs of
      // other characters thus shrink to one underscore, and none appears at either end.
      gap = !s.empty();
      continue;
    }
    if (gap) s += '_';
    gap = false;
    s += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  // "2nd Gain" becomes "p_2nd_gain", and a name without any ASCII letter or digit becomes "p_".
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) s.insert(0, "p_");
  return s;
}

namespace {

void addAudio(PortLayout& layout, const bus::Configuration& buses, bool input) {
  const int32_t direction = input ? bus::DirectionInput : bus::DirectionOutput;
  const std::string side = input ? "in" : "out";
  const std::string title = input ? "In" : "Out";
  int32_t busIndex = 0;
  for (const bus::Info& b : buses.audioBuses) {
    if (b.Direction != direction) continue;
    // The first bus of a direction has no number and the next one gets 2, so the channels of a
    // second stereo input are "in_2_left" and "in_2_right".
    const std::string prefix = busIndex == 0 ? side : side + "_" + std::to_string(busIndex + 1);
    const std::string titlePrefix =
        busIndex == 0 ? title : title + " " + std::to_string(busIndex + 1);
    int group = -1;
    if (b.ChannelCount == 1 || b.ChannelCount == 2) {
      group = static_cast<int>(layout.groups.size());
      layout.groups.push_back({b.ChannelCount == 2 ? PortGroup::Stereo : PortGroup::Mono, prefix,
                               b.Name.empty() ? titlePrefix : b.Name, input, busIndex == 0});
    }
    // Counts each bus of this direction whatever its channel count, so the numbers follow the bus
    // order.
    ++busIndex;
    for (int32_t ch = 0; ch < b.ChannelCount; ++ch) {
      AudioPort p;
      p.index = layout.count++;
      p.input = input;
      p.group = group;
      if (b.ChannelCount == 2) {
        p.symbol = prefix + (ch == 0 ? "_left" : "_right");
        p.name = titlePrefix + (ch == 0 ? " Left" : " Right");
        p.channel = ch == 0 ? "left" : "right";
      } else if (b.ChannelCount == 1) {
        p.symbol = prefix;
        p.name = titlePrefix;
        p.channel = "center";
      } else {
        p.symbol = prefix + "_" + std::to_string(ch + 1);
        p.name = titlePrefix + " " + std::to_string(ch + 1);
      }
      layout.audio.push_back(std::move(p));
      ++(input ? layout.audioInputs : layout.audioOutputs);
    }
  }
}

}  // namespace

Result<PortLayout> LayoutOf(plugin::Processor& processor) {
  PortLayout layout;
  if (const bus::Configuration* buses = processor.GetBuses()) {
    addAudio(layout, *buses, true);
    addAudio(layout, *buses, false);
  }
  std::set<std::string> symbols;
  for (const AudioPort& a : layout.audio) symbols.insert(a.symbol);
  if (param::Registry* reg = processor.GetParameters()) {
    for (param::Parameter* p : reg->All()) {
      // Skipped before an index is taken, so these parameters leave no hole in the numbering.
      if (p->Flags & param::IsProgramChange) continue;
      ControlPort c;
      c.index = layout.count++;
      c.paramID = p->ID;
      c.enabled = (p->Flags & param::IsBypass) != 0;
      c.output = (p->Flags & param::IsReadOnly) != 0;
      // The bypass parameter is shown as LV2's "enabled" control, which has the opposite sense;
      // PortValue and NormalizedOf do the inversion. A second bypass parameter would repeat the
      // symbol and fail below.
      c.symbol = c.enabled ? "enabled" : SymbolOf(p->Name);
      c.param = p;
      if (!symbols.insert(c.symbol).second)
        return Fail(Error::New("lv2 ports: duplicate symbol " + c.symbol));
      layout.controls.push_back(std::move(c));
    }
  }
  // The parameter groups that hold a port, each port in its own.
  if (auto* provider = dynamic_cast<plugin::ParameterGroupProvider*>(&processor)) {
    for (const plugin::ParameterGroup& g : provider->ParameterGroups()) {
      int index = -1;
      for (ControlPort& c : layout.controls) {
        // Group ID 0 is never matched, so parameters with unit 0 stay outside these groups.
        if (c.param->UnitID != g.ID || g.ID == 0) continue;
        // The group is added at its first matching port, so one without ports never reaches the
        // layout.
        if (index < 0) {
          index = static_cast<int>(layout.groups.size());
          layout.groups.push_back({PortGroup::Controls, SymbolOf(g.Name) + "_group", g.Name});
        }
        c.group = index;
      }
    }
  }
  for (const PortGroup& g : layout.groups) {
    if (!symbols.insert(g.symbol).second)
      return Fail(Error::New("lv2 ports: duplicate symbol " + g.symbol));
  }
  // Placed last so that having it moves no other index. The choice is made once, here: a processor
  // that reports no latency now has no such port later, even if its latency grows.
  if (processor.GetLatencySamples() > 0) layout.latency = layout.count++;
  return layout;
}

float PortValue(const ControlPort& port, double normalized) {
  // A parameter at 1.0, fully bypassed, shows as 0 on the port.
  if (port.enabled) return normalized >= 0.5 ? 0.0f : 1.0f;
  return static_cast<float>(port.param->Denormalize(normalized));
}

double NormalizedOf(const ControlPort& port, float value, double current) {
  // Keeping the current value makes the caller see no change, so a NaN never reaches the
  // parameter.
  if (std::isnan(value)) return current;
  // The reverse of PortValue: a port at 1 gives 0.0, not bypassed. Exactly 0.5 counts as bypassed
  // in both directions.
  if (port.enabled) return value > 0.5f ? 0.0 : 1.0;
  const param::Parameter& p = *port.param;
  // Normalize maps values outside the range (infinities too) to its ends.
  return p.Normalize(static_cast<double>(value));
}

}  // namespace tessel::lv2

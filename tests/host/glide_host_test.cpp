// Control moves heard through a host: the built module loaded with dlopen, a
// 100 Hz sine at -6 dBFS on both channels under the Default program at
// 48 kHz, and one control moved by a sample-accurate automation point inside
// a block. A step in the output shows as a spike in its second difference;
// the spike near the move is measured against the signal's own peak second
// difference just before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "quarrion_instance.h"
#include "support/parameter_changes.h"
#include "support/process_block.h"
#include "support/signal.h"

namespace {

using testhost::ParameterChanges;
using testhost::ProcessBlock;

constexpr double kRate = 48000;
constexpr int32_t kBlock = 512;
// The move comes inside the block after about a second of settling, at
// offsets that meet the tone and its sub-octave at different phases.
constexpr std::size_t kSettle = 94 * kBlock;
constexpr int32_t kOffsets[] = {0, 100, 200, 300, 400, 500};
// The signal's own peak is taken over the 20 ms before the move (a period of
// the 50 Hz sub-octave), the spike over the 100 ms from it (from its last
// step, for a drag), which hold every glide and fade.
constexpr std::size_t kBefore = 960;
constexpr std::size_t kAfter = 4800;
// Steps of a drag come at about the rate of an editor's drag events in a
// fast host, faster than a glide ends.
constexpr int32_t kDragStep = 240;

struct Move {
  const char* name;
  vst3::ParamID id;
  double from, to;  // plain values
  double bound;     // the largest allowed spike, in peaks of the signal's own
  // A drag: the move in this many equal steps, kDragStep samples apart.
  int steps = 1;
  // The move ends on another signal (the engine's after a bypass): its own
  // peak counts too, taken over the last kBefore samples.
  bool ownAfter = false;
};

// The largest |x[i] - 2 x[i-1] + x[i-2]| for i in [from, to).
double PeakSecondDifference(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double peak = 0;
  for (std::size_t i = from; i < to; ++i)
    peak = std::max(peak, std::fabs(static_cast<double>(x[i]) - 2.0 * x[i - 1] + x[i - 2]));
  return peak;
}

// The spike of one move at one offset: the peak second difference after it
// over the one before it, the larger of the two channels.
double Spike(const Move& m, int32_t offset) {
  quarriontest::Instance inst;
  EXPECT_TRUE(inst.Start(kBlock, kRate));
  vst3::IEditController* c = inst.controller();
  const auto normalized = [&](double plain) {
    return c->vtbl->plainParamToNormalized(c, m.id, plain);
  };
  EXPECT_EQ(inst.Set(m.id, normalized(m.from)), vst3::kResultOk);

  const std::size_t change = kSettle + static_cast<std::size_t>(offset);
  const std::size_t total = change + static_cast<std::size_t>((m.steps - 1) * kDragStep) + kAfter;
  const auto in = testhost::Sine(100, 0.5, kRate, total + kBlock);
  std::vector<float> out[2] = {std::vector<float>(total), std::vector<float>(total)};
  ProcessBlock b(kBlock);
  // The points of the move, each in the list of its block.
  std::vector<std::vector<testhost::ParamPoint>> points(total / kBlock + 1);
  for (int k = 1; k <= m.steps; ++k) {
    const std::size_t t = change + static_cast<std::size_t>((k - 1) * kDragStep);
    const double plain = m.from + (m.to - m.from) * k / m.steps;
    points[t / kBlock].push_back({m.id, static_cast<int32_t>(t % kBlock), normalized(plain)});
  }
  for (std::size_t at = 0; at < total; at += kBlock) {
    const std::size_t n = std::min<std::size_t>(kBlock, total - at);
    b.SetNumSamples(static_cast<int32_t>(n));
    for (int ch = 0; ch < 2; ++ch)
      std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(at), n, b.Input(ch).begin());
    ParameterChanges changes(points[at / kBlock]);
    b.SetInputChanges(points[at / kBlock].empty() ? nullptr : changes.get());
    EXPECT_EQ(inst.Process(b.get()), vst3::kResultOk);
    for (int ch = 0; ch < 2; ++ch)
      std::copy_n(b.Output(ch).begin(), n, out[ch].begin() + static_cast<std::ptrdiff_t>(at));
  }
  double spike = 0;
  for (const auto& o : out) {
    double own = PeakSecondDifference(o, change - kBefore, change);
    if (m.ownAfter) own = std::max(own, PeakSecondDifference(o, total - kBefore, total));
    EXPECT_GT(own, 0);
    spike = std::max(spike, PeakSecondDifference(o, change, total) / own);
  }
  return spike;
}

TEST(GlideHost, MovesStayWithinTheirBounds) {
  const Move moves[] = {
      {"Balance 0 to +100 %", 9, 0, 100, 4},
      {"Compression Mix 50 to 0 %", 8, 50, 0, 4},
      {"Threshold -20 to +1 dB", 4, -20, 1, 4},
      {"Ratio 6 to 1", 5, 6, 1, 4},
      {"Split Frequency 70 to 400 Hz", 0, 70, 400, 4},
      {"Divider 50 to 0 %", 2, 50, 0, 4},
      {"Shape 50 to 100 %", 3, 50, 100, 4},
      {"Attack 50 to 5000 us", 6, 50, 5000, 4},
      {"Release 50 to 500 ms", 7, 50, 500, 4},
      {"Balance dragged 0 to +100 %", 9, 0, 100, 4, 16},
      {"Split Frequency dragged 70 to 400 Hz", 0, 70, 400, 4, 16},
      {"Split Order 6 to 20", 1, 3, 10, 10},
      {"Mode Light Mid Only to Stereo", 10, 3, 0, 10},
      {"Mode dragged Light Mid Only to Stereo", 10, 3, 0, 10, 3},
      {"Bypass on", 12, 0, 1, 4},
      {"Bypass off", 12, 1, 0, 4, 1, true},
      {"Harmonics 0 to 100 %", 14, 0, 100, 4, 1, true},
      {"Harmonics 100 to 0 %", 14, 100, 0, 4},
      {"Harmonics dragged 0 to 100 %", 14, 0, 100, 4, 16, true},
      {"Listen on", 15, 0, 1, 4, 1, true},
      {"Listen off", 15, 1, 0, 4, 1, true},
  };
  for (const Move& m : moves) {
    double spike = 0;
    for (int32_t offset : kOffsets) spike = std::max(spike, Spike(m, offset));
    std::printf("%-40s %8.2f (bound %g)\n", m.name, spike, m.bound);
    EXPECT_LE(spike, m.bound) << m.name;
  }
}

}  // namespace

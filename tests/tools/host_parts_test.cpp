// The pieces of the render host that a plug-in touches directly: the
// parameter-change lists it reads and writes through the binary interface,
// and the spectrum behind --plot.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "host/parameter_changes.h"
#include "render/spectrum.h"

namespace toolstest {
namespace {

using quarrion::host::ParameterChanges;

struct Point {
  int32_t offset;
  double value;
  bool operator==(const Point&) const = default;
};

std::vector<Point> points(vst3::IParamValueQueue* q) {
  std::vector<Point> out;
  for (int32_t i = 0; i < q->vtbl->getPointCount(q); ++i) {
    Point p{};
    EXPECT_EQ(q->vtbl->getPoint(q, i, &p.offset, &p.value), vst3::kResultOk);
    out.push_back(p);
  }
  return out;
}

TEST(ParameterChanges, PluginSeesOneQueuePerParameterWithPointsInOffsetOrder) {
  ParameterChanges changes;
  vst3::IParameterChanges* list = changes.get();
  // A plug-in writing output changes adds them through the interface.
  const vst3::ParamID id = 5;
  vst3::int32 index = -1;
  vst3::IParamValueQueue* q = list->vtbl->addParameterData(list, &id, &index);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(q->vtbl->getParameterId(q), 5u);
  for (auto [offset, value] : {std::pair{100, 0.1}, {20, 0.2}, {60, 0.3}, {20, 0.4}}) {
    EXPECT_EQ(q->vtbl->addPoint(q, offset, value, &index), vst3::kResultOk);
  }
  // Same offset replaces; the rest stays sorted.
  EXPECT_EQ(points(q), (std::vector<Point>{{20, 0.4}, {60, 0.3}, {100, 0.1}}));
  // The host's own additions land in the same queue.
  EXPECT_TRUE(changes.Add(5, 0, 0.9));
  EXPECT_TRUE(changes.Add(9, 7, 0.5));
  EXPECT_EQ(list->vtbl->getParameterCount(list), 2);
  // Offset 0 sorts ahead of the three points already there. ID 5 kept its queue at index 0, and
  // only ID 9 opened a second one.
  EXPECT_EQ(points(list->vtbl->getParameterData(list, 0)).front(), (Point{0, 0.9}));
  EXPECT_EQ(points(list->vtbl->getParameterData(list, 1)), (std::vector<Point>{{7, 0.5}}));
  EXPECT_EQ(list->vtbl->getParameterData(list, 2), nullptr);
  EXPECT_EQ(list->vtbl->getParameterData(list, -1), nullptr);
  changes.Clear();
  EXPECT_EQ(list->vtbl->getParameterCount(list), 0);
}

TEST(ParameterChanges, FullListsRefuseInsteadOfGrowing) {
  ParameterChanges changes;
  for (int i = 0; i < ParameterChanges::kMaxQueues; ++i) {
    ASSERT_TRUE(changes.Add(static_cast<vst3::ParamID>(i), 0, 0));
  }
  EXPECT_FALSE(changes.Add(1000, 0, 0));
  // Starts at 1 because the loop above already gave ID 0 a point at offset 0, so kMaxPoints - 1
  // more fill its queue. The refused point after it needs a new offset, since an existing one
  // would only have its value replaced.
  for (int i = 1; i < ParameterChanges::kMaxPoints; ++i) ASSERT_TRUE(changes.Add(0, i, 0));
  EXPECT_FALSE(changes.Add(0, ParameterChanges::kMaxPoints, 0));
  vst3::IParameterChanges* list = changes.get();
  const vst3::ParamID id = 2000;
  EXPECT_EQ(list->vtbl->addParameterData(list, &id, nullptr), nullptr);
  EXPECT_EQ(list->vtbl->addParameterData(list, nullptr, nullptr), nullptr);
}

std::vector<float> sine(double rate, double hz, double amplitude, size_t frames) {
  std::vector<float> s(frames);
  for (size_t i = 0; i < frames; ++i) {
    s[i] = static_cast<float>(amplitude *
                              std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
  }
  return s;
}

TEST(Spectrum, SineReadsItsLevelAtItsFrequencyOnly) {
  for (const double rate : {44100.0, 96000.0}) {
    quarrion::render::Spectrum s(rate);
    // rate / size is the spacing of the frequency bins: 3 Hz calls for a size of at least 14700 at
    // 44100 Hz and 32000 at 96000 Hz.
    EXPECT_LE(rate / static_cast<double>(s.size()), 3.0);
    const std::vector<float> left = sine(rate, 1000, 0.5, static_cast<size_t>(rate) * 2);
    const std::vector<float> right = sine(rate, 1000, 0.5, static_cast<size_t>(rate) * 2);
    // Fed in uneven pieces, as blocks arrive.
    for (size_t at = 0; at < left.size(); at += 777) {
      const size_t n = std::min<size_t>(777, left.size() - at);
      s.Add(left.data() + at, right.data() + at, n);
    }
    s.Finish();
    // The level follows the peak amplitude: 20 * log10(0.5) is -6.02 dB. An RMS reading would give
    // -9.03 and miss the 1.5 dB tolerance, and a plain sum of the two equal channels would give 0.
    EXPECT_NEAR(s.LevelDb(990, 1010), 20 * std::log10(0.5), 1.5) << rate;
    EXPECT_LT(s.LevelDb(20, 500), -90) << rate;
    EXPECT_LT(s.LevelDb(2000, 20000), -90) << rate;
  }
}

TEST(Spectrum, RateFromABrokenHeaderKeepsTheWindowSmall) {
  // libsndfile opens a WAV claiming 2 GHz; its window must not take gigabytes.
  quarrion::render::Spectrum s(2e9);
  // 2^20 is 1048576, while a spacing of 3 Hz at this rate would take about 667 million samples.
  EXPECT_LE(s.size(), size_t{1} << 20);
  const std::vector<float> tone(100, 0.5f);
  s.Add(tone.data(), tone.data(), tone.size());
  s.Finish();
}

TEST(Spectrum, ChannelsAreAveragedNotCancelled) {
  // Opposite polarity on the two channels must not read as silence.
  quarrion::render::Spectrum s(48000);
  // Averaging the samples themselves would give zero at each frame, so the expected -6.02 dB holds
  // only if the channels are combined in a way that ignores polarity.
  std::vector<float> left = sine(48000, 200, 0.5, 48000);
  std::vector<float> right = left;
  for (float& v : right) v = -v;
  s.Add(left.data(), right.data(), left.size());
  s.Finish();
  EXPECT_NEAR(s.LevelDb(195, 205), 20 * std::log10(0.5), 1.5);
}

TEST(Spectrum, SignalShorterThanAWindowStillShows) {
  quarrion::render::Spectrum s(44100);
  const std::vector<float> tone = sine(44100, 5000, 0.5, 2000);
  s.Add(tone.data(), tone.data(), tone.size());
  s.Finish();
  // 2000 frames are about 45 ms, far fewer than the 14700 that the 3 Hz spacing requires at this
  // rate. The tone must still read its own level, so the result cannot be scaled as if the signal
  // had filled the window.
  EXPECT_NEAR(s.LevelDb(4950, 5050), 20 * std::log10(0.5), 1.5);
  // A short signal spreads its energy over more frequencies, so the limit is relative to the tone
  // and only 30 dB below it.
  EXPECT_LT(s.LevelDb(100, 1000), s.LevelDb(4950, 5050) - 30);
}

}  // namespace
}  // namespace toolstest

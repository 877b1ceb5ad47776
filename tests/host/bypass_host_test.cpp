// The soft bypass as a host meets it through the built module: a parameter
// flagged as the bypass, a cross-fade to the input and back that leaves the
// input exactly once it ends, in place or not, outside the programs, and
// states saved before it existed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "quarrion_instance.h"
#include "support/memory_stream.h"
#include "support/parameter_changes.h"
#include "support/process_block.h"
#include "support/signal.h"
#include "support/text.h"

namespace {

using testhost::ParameterChanges;
using testhost::ProcessBlock;
using vst3::kResultOk;

constexpr vst3::ParamID kBypass = 12;
constexpr vst3::ParamID kSelector = 11;
constexpr vst3::ParamID kThreshold = 4;
constexpr double kRate = 48000;
constexpr int32_t kBlock = 512;
constexpr std::size_t kFade = 480;  // 10 ms at 48 kHz

TEST(BypassHost, IsAnAutomatableTwoStepToggleFlaggedAsTheBypass) {
  quarriontest::Instance inst;
  ASSERT_TRUE(inst.Start(kBlock, kRate));
  vst3::IEditController* c = inst.controller();
  ASSERT_EQ(c->vtbl->getParameterCount(c), 19);
  vst3::ParameterInfo info{};
  bool found = false;
  for (int32_t i = 0; i < c->vtbl->getParameterCount(c); ++i) {
    ASSERT_EQ(c->vtbl->getParameterInfo(c, i, &info), kResultOk);
    if (info.id != kBypass) continue;
    found = true;
    EXPECT_EQ(testhost::Utf8(info.title), "Bypass");
    EXPECT_EQ(info.stepCount, 1);
    EXPECT_EQ(info.defaultNormalizedValue, 0);
    EXPECT_EQ(info.flags, vst3::ParameterInfo::kCanAutomate | vst3::ParameterInfo::kIsList |
                              vst3::ParameterInfo::kIsBypass);
  }
  ASSERT_TRUE(found);
  for (auto [value, text] : {std::pair{0.0, "Off"}, std::pair{1.0, "On"}}) {
    vst3::String128 s{};
    ASSERT_EQ(c->vtbl->getParamStringByValue(c, kBypass, value, s), kResultOk);
    EXPECT_EQ(testhost::Utf8(s), text);
  }
}

// Renders `blocks` blocks of a 100 Hz sine with Bypass switched on by a point
// at `offset` of the first block, in place when `inPlace`.
std::vector<float> renderSwitchedOn(int32_t offset, bool inPlace, const std::vector<float>& in,
                                    int blocks) {
  quarriontest::Instance inst;
  EXPECT_TRUE(inst.Start(kBlock, kRate));
  ProcessBlock b(kBlock);
  if (inPlace) b.OutputBus().channelBuffers32 = b.InputBus().channelBuffers32;
  std::vector<float> out;
  for (int k = 0; k < blocks; ++k) {
    for (int ch = 0; ch < 2; ++ch)
      std::copy_n(in.begin() + k * kBlock, kBlock, b.Input(ch).begin());
    std::vector<testhost::ParamPoint> points;
    if (k == 0) points.push_back({kBypass, offset, 1.0});
    ParameterChanges changes(points);
    b.SetInputChanges(points.empty() ? nullptr : changes.get());
    EXPECT_EQ(inst.Process(b.get()), kResultOk);
    const auto left = inPlace ? b.Input(0) : b.Output(0);
    const auto right = inPlace ? b.Input(1) : b.Output(1);
    EXPECT_TRUE(std::equal(left.begin(), left.end(), right.begin()));
    out.insert(out.end(), left.begin(), left.end());
  }
  return out;
}

TEST(BypassHost, OnceTheFadeEndsTheOutputIsTheInputSampleForSample) {
  const int blocks = 4;
  const auto in = testhost::Sine(100, 0.5, kRate, blocks * kBlock);
  for (int32_t offset : {0, 37, 511}) {
    for (bool inPlace : {false, true}) {
      SCOPED_TRACE(testing::Message() << "offset " << offset << (inPlace ? ", in place" : ""));
      const auto out = renderSwitchedOn(offset, inPlace, in, blocks);
      // Switched on at the very first sample, the instance starts bypassed
      // (this test once expected a fade in from the engine there too).
      // Later, the engine plays until the switch and the fade takes its
      // 10 ms.
      const std::size_t done = offset == 0 ? 0 : static_cast<std::size_t>(offset) + kFade;
      if (offset > 0) {
        EXPECT_NE(out[done - 2], in[done - 2]);
      }
      for (std::size_t i = done; i < out.size(); ++i) ASSERT_EQ(out[i], in[i]) << "sample " << i;
    }
  }
}

TEST(BypassHost, ProgramSwitchesLeaveItAndProgramsDoNotCarryIt) {
  quarriontest::Instance inst;
  ASSERT_TRUE(inst.Start(kBlock, kRate));
  // While processing, a program chosen from the controller comes with the
  // next block.
  ProcessBlock b(kBlock);
  const auto choose = [&](double program) {
    ASSERT_EQ(inst.Set(kSelector, program), kResultOk);
    ASSERT_EQ(inst.Process(b.get()), kResultOk);
  };
  ASSERT_EQ(inst.Set(kBypass, 1), kResultOk);
  const double threshold = inst.Get(kThreshold);
  choose(1.0 / 3);
  EXPECT_NE(inst.Get(kThreshold), threshold) << "the program switch did not happen";
  EXPECT_EQ(inst.Get(kBypass), 1);
  ASSERT_EQ(inst.Set(kBypass, 0), kResultOk);
  choose(0);
  EXPECT_EQ(inst.Get(kThreshold), threshold);
  EXPECT_EQ(inst.Get(kBypass), 0);
}

TEST(BypassHost, AStateSavedBeforeItExistedLoadsWithBypassOff) {
  // A state as saved before Bypass: the same bytes without its record.
  std::vector<uint8_t> bytes;
  {
    quarriontest::Instance saved;
    ASSERT_TRUE(saved.Start(kBlock, kRate));
    ASSERT_EQ(saved.Set(kBypass, 1), kResultOk);
    ASSERT_EQ(saved.Set(kThreshold, 0.25), kResultOk);
    testhost::MemoryStream stream;
    ASSERT_EQ(saved.component()->vtbl->getState(saved.component(), stream.get()), kResultOk);
    bytes = stream.Bytes();
  }
  constexpr std::size_t kHeader = 6 + 4, kRecords = kHeader + 4, kRecord = 12;
  int32_t count = 0;
  std::memcpy(&count, &bytes[kHeader], 4);
  ASSERT_EQ(count, 16);
  bool removed = false;
  for (int32_t i = 0; i < count && !removed; ++i) {
    const std::size_t at = kRecords + static_cast<std::size_t>(i) * kRecord;
    uint32_t id = 0;
    std::memcpy(&id, &bytes[at], 4);
    if (id != kBypass) continue;
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                bytes.begin() + static_cast<std::ptrdiff_t>(at + kRecord));
    removed = true;
  }
  ASSERT_TRUE(removed);
  count = 15;
  std::memcpy(&bytes[kHeader], &count, 4);

  quarriontest::Instance loaded;
  ASSERT_TRUE(loaded.Start(kBlock, kRate));
  testhost::MemoryStream old(bytes);
  ASSERT_EQ(loaded.component()->vtbl->setState(loaded.component(), old.get()), kResultOk);
  EXPECT_EQ(loaded.Get(kThreshold), 0.25);
  EXPECT_EQ(loaded.Get(kBypass), 0);
}

}  // namespace

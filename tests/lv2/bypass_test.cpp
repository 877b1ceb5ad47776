// The enable switch through lilv, as an LV2 host drives it: an instance
// whose switch is off from its first run plays the input from its first
// sample, and one switched off later fades to the input in 10 ms.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "lv2/support/lilv_host.h"

namespace {

constexpr double kRate = 48000;
constexpr uint32_t kBlock = 256;
constexpr uint32_t kFrames = 16 * kBlock;

struct take {
  std::vector<float> in, out;
};

// Runs a bass tone on both channels with the switch at `enabled` from the
// first run, and at `later` from block 8 on.
take run(float enabled, float later) {
  lv2host::World world;
  EXPECT_NE(world.Plugin(), nullptr);
  lv2host::URIDMap map;
  lv2host::Log log(map);
  lv2host::Features features(map, &log, static_cast<int32_t>(kBlock));
  auto inst = lv2host::Instance::Create(world, kRate, features.get());
  EXPECT_NE(inst, nullptr);
  take t{std::vector<float>(kFrames), std::vector<float>(kFrames)};
  for (uint32_t i = 0; i < kFrames; ++i)
    t.in[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 55 * i / kRate) +
                                 0.1 * std::sin(2 * M_PI * 1800 * i / kRate));
  std::vector<float> right(kFrames);
  std::vector<float> controls = world.Defaults();
  const auto enable = static_cast<std::size_t>(world.PortIndex("enabled"));
  controls[enable] = enabled;
  for (uint32_t i = 4; i < controls.size(); ++i) inst->Connect(i, &controls[i]);
  inst->Activate();
  for (uint32_t at = 0; at < kFrames; at += kBlock) {
    if (at == 8 * kBlock) controls[enable] = later;
    inst->Connect(0, t.in.data() + at);
    inst->Connect(1, t.in.data() + at);
    inst->Connect(2, t.out.data() + at);
    inst->Connect(3, right.data() + at);
    inst->Run(kBlock);
  }
  inst->Deactivate();
  return t;
}

// (The LV2 form once played about 10 ms of processed sound here, fading to
// the input from the first run on, while the VST 3 form started bypassed.)
TEST(LV2Bypass, OffFromTheFirstRunPlaysTheInputFromTheFirstSample) {
  const take t = run(0, 0);
  for (uint32_t i = 0; i < kFrames; ++i) ASSERT_EQ(t.out[i], t.in[i]) << "sample " << i;
}

TEST(LV2Bypass, SwitchedOffLaterFadesToTheInputIn10Milliseconds) {
  const take t = run(1, 0);
  const uint32_t at = 8 * kBlock, fade = static_cast<uint32_t>(0.01 * kRate);
  // Processed before the switch and while the fade runs, the input after.
  EXPECT_NE(t.out[at - 1], t.in[at - 1]);
  EXPECT_NE(t.out[at + fade - 2], t.in[at + fade - 2]);
  for (uint32_t i = at + fade; i < kFrames; ++i) ASSERT_EQ(t.out[i], t.in[i]) << "sample " << i;
}

}  // namespace

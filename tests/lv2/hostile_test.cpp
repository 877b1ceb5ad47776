// Hosts that break the rules, through lilv: no features at all, blocks
// longer than announced (or with none announced), unconnected ports, run
// before activate, NaN and infinite control values, and sample rates that
// cannot work. Each gets a clean refusal or safe output.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "lv2/support/lilv_host.h"

namespace {

using lv2host::Features;
using lv2host::Instance;

constexpr uint32_t kFrames = 20000;

// An instance with every port connected to buffers of its own; the input is
// a steady bass tone.
struct rig {
  rig(const lv2host::World& world, double rate, const Features& f)
      : controls(world.Defaults()),
        in(2, std::vector<float>(kFrames)),
        out(2, std::vector<float>(kFrames, 7.0f)) {
    for (uint32_t i = 0; i < kFrames; ++i) {
      in[0][i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 50 * i / rate));
      in[1][i] = static_cast<float>(0.4 * std::sin(2 * M_PI * 75 * i / rate));
    }
    instance = Instance::Create(world, rate, f.get());
    if (!instance) return;
    for (uint32_t i = 4; i < controls.size(); ++i) instance->Connect(i, &controls[i]);
  }

  // Runs the whole input in blocks of `block` frames.
  void Run(uint32_t block) {
    for (uint32_t at = 0; at < kFrames; at += block) {
      const uint32_t n = std::min(block, kFrames - at);
      instance->Connect(0, in[0].data() + at);
      instance->Connect(1, in[1].data() + at);
      instance->Connect(2, out[0].data() + at);
      instance->Connect(3, out[1].data() + at);
      instance->Run(n);
    }
  }

  bool Finite() const {
    for (const auto& ch : out)
      for (float v : ch)
        if (!std::isfinite(v)) return false;
    return true;
  }

  std::vector<float> controls;
  std::vector<std::vector<float>> in, out;
  std::unique_ptr<Instance> instance;
};

class LV2Hostile : public ::testing::Test {
 protected:
  lv2host::World world;
  lv2host::URIDMap map;
  lv2host::Log log{map};

  int port(const char* symbol) const { return world.PortIndex(symbol); }
};

TEST_F(LV2Hostile, LongBlocksWithAnyOrNoAnnouncedMaximumSoundAsAnnouncedOnes) {
  // The reference: a host that announces the block it sends.
  rig reference(world, 48000, Features(map, &log, 8192));
  ASSERT_TRUE(reference.instance);
  reference.instance->Activate();
  reference.Run(8192);

  struct variant {
    const char* what;
    std::optional<Features> features;
  };
  std::vector<variant> variants;
  variants.push_back({"no features at all", Features()});
  variants.push_back({"urid:map and log only, no block length", Features(map, &log, std::nullopt)});
  variants.push_back({"announces 512, sends 8192", Features(map, &log, 512)});
  variants.push_back({"announces 1, sends 8192", Features(map, &log, 1)});
  for (variant& v : variants) {
    SCOPED_TRACE(v.what);
    rig r(world, 48000, *v.features);
    ASSERT_TRUE(r.instance);
    r.instance->Activate();
    r.Run(8192);
    EXPECT_EQ(r.out, reference.out);
  }
  EXPECT_TRUE(reference.Finite());
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(LV2Hostile, UnconnectedPortsAndRunBeforeActivateGiveSafeOutput) {
  {
    // Nothing connected at all, not even the controls.
    auto in = Instance::Create(world, 48000, Features().get());
    ASSERT_TRUE(in);
    in->Activate();
    in->Run(4096);
    in->Run(0);
    in->Deactivate();
  }
  {
    // Outputs only: the missing inputs read as silence, so the output is
    // what connected silence gives (the engine's settling, not noise).
    rig silent(world, 48000, Features(map, &log, 4096));
    ASSERT_TRUE(silent.instance);
    for (auto& ch : silent.in) std::fill(ch.begin(), ch.end(), 0.0f);
    silent.instance->Activate();
    silent.Run(4096);
    rig r(world, 48000, Features(map, &log, 4096));
    ASSERT_TRUE(r.instance);
    r.instance->Activate();
    for (uint32_t at = 0; at < kFrames; at += 4096) {
      r.instance->Connect(2, r.out[0].data() + at);
      r.instance->Connect(3, r.out[1].data() + at);
      r.instance->Run(std::min<uint32_t>(4096, kFrames - at));
    }
    EXPECT_EQ(r.out, silent.out);
  }
  {
    // Inputs only, and a block of zero frames: nothing is written.
    rig r(world, 48000, Features(map, &log, 4096));
    ASSERT_TRUE(r.instance);
    r.instance->Activate();
    r.instance->Connect(0, r.in[0].data());
    r.instance->Connect(1, r.in[1].data());
    r.instance->Run(4096);
    r.instance->Connect(2, r.out[0].data());
    r.instance->Connect(3, r.out[1].data());
    r.instance->Run(0);
    EXPECT_EQ(r.out[0][0], 7.0f);
  }
  {
    // Run before activate and after deactivate: silence.
    rig r(world, 48000, Features(map, &log, 4096));
    ASSERT_TRUE(r.instance);
    r.Run(4096);
    for (float v : r.out[0]) ASSERT_EQ(v, 0.0f);
    r.instance->Activate();
    r.instance->Activate();  // twice: starts afresh
    r.Run(4096);
    EXPECT_NE(r.out[0][2000], 0.0f);
    r.instance->Deactivate();
    r.instance->Deactivate();
    r.Run(4096);
    for (float v : r.out[1]) ASSERT_EQ(v, 0.0f);
  }
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(LV2Hostile, NaNControlValuesAreIgnoredAndInfinitiesClampedToTheRange) {
  struct control {
    const char* symbol;
    float low, high;
  };
  const control table[] = {
      {"split_frequency", 20, 20000}, {"split_order", 1, 32}, {"divider", 0, 100},
      {"threshold", -60, 1},          {"ratio", 1, 1000},     {"attack", 1, 1000000},
      {"release", 1, 10000},          {"balance", -100, 100}, {"mode", 0, 3},
  };
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto render = [&](const char* symbol, float value) {
    rig r(world, 44100, Features(map, &log, 1024));
    EXPECT_TRUE(r.instance);
    r.instance->Activate();
    r.controls[static_cast<std::size_t>(port(symbol))] = value;
    r.Run(1024);
    EXPECT_TRUE(r.Finite()) << symbol << " = " << value;
    return r.out;
  };
  rig plain(world, 44100, Features(map, &log, 1024));
  plain.instance->Activate();
  plain.Run(1024);
  for (const control& c : table) {
    SCOPED_TRACE(c.symbol);
    EXPECT_EQ(render(c.symbol, nan), plain.out);
    EXPECT_EQ(render(c.symbol, inf), render(c.symbol, c.high));
    EXPECT_EQ(render(c.symbol, -inf), render(c.symbol, c.low));
    EXPECT_EQ(render(c.symbol, 1e30f), render(c.symbol, c.high));
  }
}

TEST_F(LV2Hostile, SampleRatesThatCannotWorkAreRefusedWithAReason) {
  const double refused[] = {0, -48000, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity()};
  for (double rate : refused) {
    SCOPED_TRACE(rate);
    log.lines.clear();
    EXPECT_EQ(Instance::Create(world, rate, Features(map, &log, 512).get()), nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind("error: Quarrion: instantiate: invalid sample rate ", 0), 0u)
        << log.lines[0];
    // Without a log it still refuses (the reason goes to stderr).
    EXPECT_EQ(Instance::Create(world, rate, nullptr), nullptr);
  }
  // Odd but workable rates run, and their output stays finite.
  for (double rate : {1.0, 100.0, 8000.0, 384000.0, 1e7}) {
    SCOPED_TRACE(rate);
    rig r(world, rate, Features(map, &log, 4096));
    ASSERT_TRUE(r.instance);
    r.instance->Activate();
    r.Run(4096);
    EXPECT_TRUE(r.Finite());
  }
}

}  // namespace

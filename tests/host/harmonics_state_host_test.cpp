// Harmonics and Listen through a host: a state saved before they existed
// (the bytes of such a state, kept below) loads with Harmonics at 0 % and
// Listen off and every other value as saved, whatever they were before.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "quarrion_instance.h"
#include "support/memory_stream.h"

namespace {

using vst3::kResultOk;

constexpr vst3::ParamID kDivider = 2, kThreshold = 4, kBypass = 12, kHarmonics = 14, kListen = 15;

std::vector<uint8_t> SavedState(quarriontest::Instance& inst) {
  testhost::MemoryStream stream;
  EXPECT_EQ(inst.component()->vtbl->getState(inst.component(), stream.get()), kResultOk);
  return stream.Bytes();
}

#include "harmonics_state_fixture.inc"

TEST(HarmonicsStateHost, AStateSavedBeforeHarmonicsAndListenLoadsThemAtTheirDefaults) {
  quarriontest::Instance inst;
  ASSERT_TRUE(inst.Start(512, 48000));
  ASSERT_EQ(inst.Set(kHarmonics, 0.7), kResultOk);
  ASSERT_EQ(inst.Set(kListen, 1), kResultOk);
  std::vector<uint8_t> bytes(std::begin(kStateBeforeHarmonics), std::end(kStateBeforeHarmonics));
  testhost::MemoryStream old(bytes);
  ASSERT_EQ(inst.component()->vtbl->setState(inst.component(), old.get()), kResultOk);
  EXPECT_EQ(inst.Get(kHarmonics), 0);
  EXPECT_EQ(inst.Get(kListen), 0);
  EXPECT_EQ(inst.Get(kThreshold), 0.25);
  EXPECT_EQ(inst.Get(kDivider), 0.8);
  EXPECT_EQ(inst.Get(kBypass), 1);
}

TEST(HarmonicsStateHost, HarmonicsAndListenRoundTripThroughTheState) {
  std::vector<uint8_t> bytes;
  {
    quarriontest::Instance saved;
    ASSERT_TRUE(saved.Start(512, 48000));
    ASSERT_EQ(saved.Set(kHarmonics, 0.375), kResultOk);
    ASSERT_EQ(saved.Set(kListen, 1), kResultOk);
    bytes = SavedState(saved);
  }
  quarriontest::Instance loaded;
  ASSERT_TRUE(loaded.Start(512, 48000));
  testhost::MemoryStream stream(bytes);
  ASSERT_EQ(loaded.component()->vtbl->setState(loaded.component(), stream.get()), kResultOk);
  EXPECT_EQ(loaded.Get(kHarmonics), 0.375);
  EXPECT_EQ(loaded.Get(kListen), 1);
  EXPECT_EQ(SavedState(loaded), bytes);
}

}  // namespace

// Parameters shared by the controller, audio and editor threads: lock-free
// lookups while parameters are being registered, value stores racing state
// saves and loads. Every value read is one that some thread stored.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "framework/param/builder.h"
#include "framework/param/registry.h"
#include "framework/state/manager.h"

namespace tessel {
namespace {

TEST(ParamStress, LockFreeLookupsWhileParametersAreAdded) {
  param::Registry reg;
  // ID 0 is registered before the thread starts, so the audio loop may demand a non-null result
  // from its very first lookup.
  ASSERT_FALSE(reg.Add(param::New(0, "first").TryBuild().param));
  std::atomic<bool> done{false};
  std::thread audio([&] {
    while (!done.load()) {
      param::Parameter* p = reg.Find(0);
      ASSERT_NE(p, nullptr);
      p->SetNormalized(0.5);
      // The count is taken once per pass: every index below it must already resolve to a parameter
      // that its own ID finds, even while Add runs on the other thread.
      const int32_t n = reg.FindCount();
      for (int32_t i = 0; i < n; ++i) {
        param::Parameter* q = reg.FindByIndex(i);
        ASSERT_NE(q, nullptr);
        ASSERT_EQ(reg.Find(q->ID), q);
        (void)q->GetNormalized();
      }
    }
  });
  for (uint32_t id = 1; id <= 300; ++id) {
    ASSERT_FALSE(reg.Add(param::New(id, "p").TryBuild().param));
  }
  done.store(true);
  audio.join();
  // ID 0 plus IDs 1 to 300.
  EXPECT_EQ(reg.Count(), 301);
}

TEST(ParamStress, SavesAndLoadsRaceValueStores) {
  param::Registry reg;
  for (uint32_t id = 0; id < 12; ++id) {
    ASSERT_FALSE(reg.Add(param::New(id, "p").TryBuild().param));
  }
  state::Manager m(&reg);
  state::BufferWriter fixed;
  for (auto* p : reg.All()) p->SetNormalized(0.75);
  // Saved before the audio thread exists, so this state holds 0.75 for all twelve parameters.
  ASSERT_FALSE(m.Save(fixed));

  std::atomic<bool> done{false};
  std::thread audio([&] {
    uint64_t i = 0;
    while (!done.load()) {
      // 12 is even, so i and the ID share parity: i = 13 stores 0.25 in ID 1, while even IDs get
      // 0.5.
      reg.Find(static_cast<uint32_t>(i % 12))->SetNormalized((i % 2) ? 0.25 : 0.5);
      ++i;
    }
  });
  for (int round = 0; round < 2000; ++round) {
    state::BufferWriter w;
    ASSERT_FALSE(m.Save(w));
    for (size_t r = 0; r < 12; ++r) {
      // Records of 12 bytes follow a 14-byte header, the value 4 bytes into each: record 2 has its
      // value at 14 + 24 + 4 = 42.
      const double v = state::GetLE<double>(w.Bytes().data() + 14 + 12 * r + 4);
      // Exact comparison works because these values have exact binary forms; a mix of two stores
      // would match none.
      ASSERT_TRUE(v == 0 || v == 0.25 || v == 0.5 || v == 0.75) << v;
    }
    state::BytesReader in(fixed.Bytes());
    ASSERT_FALSE(m.Load(in));
  }
  done.store(true);
  audio.join();
}

}  // namespace
}  // namespace tessel

// run allocates nothing: with and without features, with blocks longer than
// announced, and with controls that move on every run (glides, Mode and
// Split Order cross-fades). The test program's allocation functions count
// what the module allocates too.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "alloc/allocation_counter.h"
#include "lv2/support/lilv_host.h"

namespace {

TEST(LV2Allocation, RunAllocatesNothingWhateverTheHostOffers) {
  lv2host::World world;
  lv2host::URIDMap map;
  lv2host::Log log(map);
  struct variant {
    const char* what;
    std::optional<lv2host::Features> features;
    uint32_t block;
  };
  std::vector<variant> variants;
  variants.push_back({"no features, blocks of 10000", lv2host::Features(), 10000});
  variants.push_back({"announces 512, sends 3000", lv2host::Features(map, &log, 512), 3000});
  variants.push_back({"announces 64, sends 64", lv2host::Features(map, &log, 64), 64});
  const int order = world.PortIndex("split_order");
  const int mode = world.PortIndex("mode");
  const int split = world.PortIndex("split_frequency");
  for (variant& v : variants) {
    SCOPED_TRACE(v.what);
    auto in = lv2host::Instance::Create(world, 48000, v.features->get());
    ASSERT_TRUE(in);
    std::vector<float> controls = world.Defaults();
    std::vector<float> l(v.block), r(v.block);
    for (uint32_t i = 0; i < v.block; ++i) l[i] = r[i] = std::sin(0.01f * i);
    for (uint32_t i = 4; i < controls.size(); ++i) in->Connect(i, &controls[i]);
    in->Connect(0, l.data());
    in->Connect(1, r.data());
    in->Connect(2, l.data());
    in->Connect(3, r.data());
    in->Activate();
    in->Run(v.block);  // the first run designs the engine
    alloccount::Reset();
    alloccount::Arm(alloccount::Scope::thisThread);
    for (int run = 0; run < 40; ++run) {
      controls[static_cast<std::size_t>(order)] = static_cast<float>(1 + run % 8);
      controls[static_cast<std::size_t>(mode)] = static_cast<float>(run % 4);
      controls[static_cast<std::size_t>(split)] = static_cast<float>(40 + 10 * run);
      in->Run(v.block);
    }
    alloccount::Disarm();
    EXPECT_EQ(alloccount::Counted(), 0);
    in->Deactivate();
  }
}

}  // namespace

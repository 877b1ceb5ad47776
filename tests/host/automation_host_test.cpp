// Dense automation through the built module: more points in a block than the
// change array holds. Whatever has to be thinned, every automated control
// ends the block at the last point the host sent for it.
#include <gtest/gtest.h>

#include <vector>

#include "quarrion_instance.h"
#include "support/parameter_changes.h"
#include "support/process_block.h"

namespace {

constexpr int kControls = 11;

// The value control c's queue ends on; every control its own.
double lastValue(int c) { return 0.75 - 0.01 * c; }

TEST(DenseAutomationHost, EveryAutomatedControlEndsTheBlockAtItsLastPoint) {
  const struct {
    const char* name;
    int32_t block;
    int32_t points;  // per control
    bool atZero;     // every point at offset 0, else spread over the block
  } cases[] = {
      {"30 points each in 256 samples", 256, 30, false},
      {"one point per sample, spread", 8192, 8192, false},
      {"one point per sample, all at offset 0", 8192, 8192, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    quarriontest::Instance in;
    ASSERT_TRUE(in.Start(c.block));
    for (vst3::ParamID id = 0; id < kControls; ++id) ASSERT_EQ(in.Set(id, 0.1), vst3::kResultOk);
    std::vector<testhost::ParamPoint> points;
    for (int ctl = 0; ctl < kControls; ++ctl) {
      for (int32_t j = 0; j < c.points; ++j) {
        const int32_t offset = c.atZero ? 0 : static_cast<int32_t>(int64_t{j} * c.block / c.points);
        const double v = j + 1 == c.points ? lastValue(ctl) : 0.2 + 0.5 * j / c.points;
        points.push_back({static_cast<vst3::ParamID>(ctl), offset, v});
      }
    }
    testhost::ParameterChanges changes(points, 64, static_cast<size_t>(c.points));
    testhost::ProcessBlock block(c.block);
    block.SetInputChanges(changes.get());
    ASSERT_EQ(in.Process(block.get()), vst3::kResultOk);
    for (vst3::ParamID id = 0; id < kControls; ++id)
      EXPECT_EQ(in.Get(id), lastValue(static_cast<int>(id))) << "control " << id;
    EXPECT_EQ(in.SetProcessing(false), vst3::kResultOk);
  }
}

}  // namespace

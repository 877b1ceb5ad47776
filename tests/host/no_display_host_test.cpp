// The module in a process without a display (a headless scanner, a render
// server): DISPLAY is unset before the module is loaded. It must scan,
// process audio and answer createView with a view; the view cannot be
// attached (there is no server to connect to), which it answers with
// kResultFalse, starts no timer, and still goes away cleanly, as often as
// the host tries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "quarrion_instance.h"
#include "support/plug_frame.h"
#include "support/process_block.h"
#include "vst3/view.h"

namespace {

class NoDisplay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { unsetenv("DISPLAY"); }
};

TEST_F(NoDisplay, ScansProcessesAndAnswersCreateView) {
  ASSERT_EQ(std::getenv("DISPLAY"), nullptr);
  quarriontest::Instance plugin;
  ASSERT_TRUE(plugin.Start(256));
  vst3::IEditController* c = plugin.controller();
  EXPECT_EQ(c->vtbl->getParameterCount(c), 19);

  testhost::ProcessBlock block(256);
  for (size_t i = 0; i < 256; ++i) {
    block.Input(0)[i] = static_cast<float>(std::sin(0.03 * static_cast<double>(i)));
    block.Input(1)[i] = block.Input(0)[i];
  }
  ASSERT_EQ(plugin.Process(block.get()), vst3::kResultOk);
  bool moved = false;
  for (float x : block.Output(0)) {
    ASSERT_TRUE(std::isfinite(x));
    moved = moved || x != 0;
  }
  EXPECT_TRUE(moved);

  // Views are made without touching the display; only attaching needs it.
  EXPECT_EQ(c->vtbl->createView(c, "Editor"), nullptr);
  EXPECT_EQ(c->vtbl->createView(c, ""), nullptr);
  for (int round = 0; round < 2; ++round) {
    vst3::IPlugView* view = c->vtbl->createView(c, "editor");
    ASSERT_NE(view, nullptr);
    testhost::PlugFrame frame;
    EXPECT_EQ(view->vtbl->setFrame(view, frame.get()), vst3::kResultOk);
    EXPECT_EQ(view->vtbl->attached(view, reinterpret_cast<void*>(uintptr_t{0x200001}),
                                   vst3::kPlatformTypeX11EmbedWindowID),
              vst3::kResultFalse);
    EXPECT_TRUE(frame.runLoop().ActiveTimers().empty());
    EXPECT_EQ(view->vtbl->removed(view), vst3::kResultFalse);
    EXPECT_EQ(view->vtbl->setFrame(view, nullptr), vst3::kResultOk);
    EXPECT_EQ(view->vtbl->release(view), 0u);
    EXPECT_EQ(frame.RefCount(), 1u);
  }
  // Audio still runs after the editor failed to open.
  ASSERT_EQ(plugin.Process(block.get()), vst3::kResultOk);
}

}  // namespace

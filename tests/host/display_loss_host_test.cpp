// The X server goes away while the plug-in's editor is open and ticking (a
// remote display dropped, a nested server closed): the host process must
// survive, the editor's ticks must go on returning, `removed` and `release`
// must still succeed, and the editor's connection must be gone afterwards.
// Audio goes on throughout. And a host whose run loop gives no timer: the
// editor cannot tick, so attaching fails and leaves no window behind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "quarrion_instance.h"
#include "support/plug_frame.h"
#include "support/process_block.h"
#include "support/ref.h"
#include "vst3/vst3.h"
#include "xvfb/xvfb.h"

namespace {

using testhost::Ref;
using vst3::kResultOk;

int openDescriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++n;
    closedir(d);
  }
  return n;
}

void processBlock(quarriontest::Instance& plugin, testhost::ProcessBlock& block) {
  for (size_t i = 0; i < 256; ++i) {
    block.Input(0)[i] = static_cast<float>(std::sin(0.03 * static_cast<double>(i)));
    block.Input(1)[i] = block.Input(0)[i];
  }
  ASSERT_EQ(plugin.Process(block.get()), kResultOk);
  for (float x : block.Output(0)) ASSERT_TRUE(std::isfinite(x));
}

TEST(DisplayLoss, TheServerStoppingUnderAnOpenEditorIsSurvived) {
  if (!xvfb::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  // A server of this test's own, since it is killed.
  std::string why;
  std::unique_ptr<xvfb::Server> server = xvfb::Server::Start({}, why);
  ASSERT_TRUE(server) << why;
  setenv("DISPLAY", server->Display().c_str(), 1);

  quarriontest::Instance plugin;
  ASSERT_TRUE(plugin.Start(256));
  testhost::ProcessBlock block(256);
  testhost::PlugFrame frame;
  {
    xvfb::Client host;
    ASSERT_TRUE(host.ok());
    const xcb_window_t parent = host.CreateHostWindow(800, 400);
    host.Sync();
    const int descriptorsBefore = openDescriptors();

    vst3::IEditController* c = plugin.controller();
    auto view = Ref<vst3::IPlugView>::Adopt(c->vtbl->createView(c, "editor"));
    ASSERT_TRUE(view);
    ASSERT_EQ(view->vtbl->setFrame(view.get(), frame.get()), kResultOk);
    ASSERT_EQ(view->vtbl->attached(view.get(), reinterpret_cast<void*>(uintptr_t{parent}),
                                   vst3::kPlatformTypeX11EmbedWindowID),
              kResultOk);
    ASSERT_FALSE(frame.runLoop().ActiveTimers().empty());
    for (int i = 0; i < 5; ++i) {
      // Something to draw on every tick.
      ASSERT_EQ(plugin.Set(2, 0.1 * i), kResultOk);
      frame.runLoop().FireTimers();
      processBlock(plugin, block);
    }

    server->Kill();
    // Writing to the dead server must not end the host by SIGPIPE (the
    // default action is kept here, as many hosts keep it).
    ASSERT_EQ(signal(SIGPIPE, SIG_DFL), SIG_DFL);
    for (int i = 0; i < 50; ++i) {
      ASSERT_EQ(plugin.Set(2, 0.02 * i), kResultOk);
      frame.runLoop().FireTimers();
      processBlock(plugin, block);
    }
    // The editor took the lost connection as its window's end and stopped
    // its own timer: no tick does work any more.
    EXPECT_TRUE(frame.runLoop().ActiveTimers().empty());
    EXPECT_EQ(view->vtbl->removed(view.get()), kResultOk);
    EXPECT_TRUE(frame.runLoop().ActiveTimers().empty());
    EXPECT_EQ(view->vtbl->setFrame(view.get(), nullptr), kResultOk);
    EXPECT_EQ(view.Reset(), 0u);
    // The editor's own connection is closed; only the host's remains.
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
  }
  EXPECT_EQ(frame.RefCount(), 1u);
  EXPECT_EQ(frame.runLoop().RefCount(), 1u);
  processBlock(plugin, block);
  unsetenv("DISPLAY");
}

TEST(DisplayLoss, ARunLoopWithoutTimersFailsTheAttachAndLeavesNoWindow) {
  std::string why;
  xvfb::Server* server = xvfb::Shared(&why);
  if (server == nullptr) GTEST_SKIP() << why;
  quarriontest::Instance plugin;
  ASSERT_TRUE(plugin.Start(256));
  xvfb::Client host;
  ASSERT_TRUE(host.ok());
  const xcb_window_t parent = host.CreateHostWindow(800, 400);
  host.Sync();
  const int descriptorsBefore = openDescriptors();
  for (bool offerRunLoop : {false, true}) {
    SCOPED_TRACE(offerRunLoop ? "run loop refuses" : "no run loop");
    testhost::PlugFrame frame({.offerRunLoop = offerRunLoop});
    frame.runLoop().options().registerTimerResult = vst3::kResultFalse;
    vst3::IEditController* c = plugin.controller();
    auto view = Ref<vst3::IPlugView>::Adopt(c->vtbl->createView(c, "editor"));
    ASSERT_TRUE(view);
    ASSERT_EQ(view->vtbl->setFrame(view.get(), frame.get()), kResultOk);
    EXPECT_EQ(view->vtbl->attached(view.get(), reinterpret_cast<void*>(uintptr_t{parent}),
                                   vst3::kPlatformTypeX11EmbedWindowID),
              vst3::kResultFalse);
    host.Sync();
    EXPECT_EQ(host.FirstChild(parent), 0u);
    EXPECT_EQ(view->vtbl->removed(view.get()), vst3::kResultFalse);
    EXPECT_EQ(view->vtbl->setFrame(view.get(), nullptr), kResultOk);
    EXPECT_EQ(view.Reset(), 0u);
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
  }
}

}  // namespace

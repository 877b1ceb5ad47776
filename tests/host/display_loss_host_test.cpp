// The X server goes away while the plug-in's editor is open and ticking (a
// remote display dropped, a nested server closed): the host process must
// survive, the editor's ticks must go on returning, `removed` and `release`
// must still succeed, and the editor's connection must be gone afterwards.
// Audio goes on throughout. And a host whose run loop gives no timer: the
// editor cannot tick, so attaching fails and leaves no window behind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "quarrion_instance.h"
#include "support/parameter_changes.h"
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
    const xcb_window_t parent = host.CreateHostWindow(800, 480);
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

// Resumes a stopped server after a while, so that a test whose editor waits
// on it fails instead of hanging.
class resumeLater {
 public:
  explicit resumeLater(pid_t pid)
      : thread_([this, pid] {
          std::unique_lock lock(m_);
          if (!cv_.wait_for(lock, std::chrono::seconds(10), [&] { return done_; }))
            kill(pid, SIGCONT);
        }) {}
  ~resumeLater() {
    {
      std::lock_guard lock(m_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

// This thread's time on a processor and waiting for one, in milliseconds
// (the scheduler's own accounts).
struct threadTimes {
  double running = 0, runnable = 0;
};
threadTimes schedulerTimes() {
  threadTimes t;
  if (FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
    unsigned long long run = 0, wait = 0;
    if (std::fscanf(f, "%llu %llu", &run, &wait) == 2) {
      t.running = static_cast<double>(run) * 1e-6;
      t.runnable = static_cast<double>(wait) * 1e-6;
    }
    std::fclose(f);
  }
  return t;
}

TEST(DisplayLoss, AStoppedServerNeverHoldsTheTickAndTheEditorCatchesUp) {
  if (!xvfb::Installed()) GTEST_SKIP() << "Xvfb is not installed";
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
    const xcb_window_t parent = host.CreateHostWindow(800, 480);
    host.Sync();
    const int descriptorsBefore = openDescriptors();
    vst3::IEditController* c = plugin.controller();
    auto view = Ref<vst3::IPlugView>::Adopt(c->vtbl->createView(c, "editor"));
    ASSERT_TRUE(view);
    ASSERT_EQ(view->vtbl->setFrame(view.get(), frame.get()), kResultOk);
    ASSERT_EQ(view->vtbl->attached(view.get(), reinterpret_cast<void*>(uintptr_t{parent}),
                                   vst3::kPlatformTypeX11EmbedWindowID),
              kResultOk);
    const xcb_window_t child = host.FirstChild(parent);
    ASSERT_NE(child, 0u);
    auto automate = [&](double v) {
      testhost::ParameterChanges changes({{2, 0, v}});
      block.SetInputChanges(changes.get());
      processBlock(plugin, block);
      block.SetInputChanges(nullptr);
    };
    // The window's pixels without the meters, which show the engine's
    // state rather than the automated value.
    auto image = [&] {
      std::vector<uint32_t> px = host.GetImage(child, 543, 425);
      for (size_t i = 0; i < px.size(); ++i)
        if (i % 543 >= 446 && i / 543 >= 290) px[i] = 0;
      return px;
    };
    // What the window shows once it has settled (read until two reads agree).
    auto shown = [&] {
      std::vector<uint32_t> last;
      for (int i = 0; i < 50; ++i) {
        host.Sync();
        frame.runLoop().FireTimers();
        std::vector<uint32_t> now = image();
        if (!now.empty() && now == last) break;
        last = std::move(now);
        usleep(10000);
      }
      return last;
    };
    automate(0.9);
    const std::vector<uint32_t> latest = shown();
    automate(0.1);
    ASSERT_NE(shown(), latest);

    // Stopped while automation goes on: every tick returns at once.
    ASSERT_EQ(kill(server->Pid(), SIGSTOP), 0);
    {
      resumeLater watchdog(server->Pid());
      double slowest = 0;
      for (int i = 1; i <= 100; ++i) {
        automate(0.1 + 0.8 * i / 100);
        const threadTimes before = schedulerTimes();
        const auto t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(frame.runLoop().FireTimers(), 1);
        const double wall =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count();
        const threadTimes after = schedulerTimes();
        // What the tick waited for: neither computing nor waiting for a
        // processor (the machine may be busy with others).
        const double waited =
            wall - (after.running - before.running) - (after.runnable - before.runnable);
        slowest = std::max(slowest, waited);
        EXPECT_LT(waited, 5.0) << "tick " << i;
      }
      RecordProperty("longest_wait_of_a_stopped_tick_ms", std::to_string(slowest));
    }
    // Running again, the window shows the latest value within a few ticks.
    ASSERT_EQ(kill(server->Pid(), SIGCONT), 0);
    int ticks = 0;
    for (; ticks < 50; ++ticks) {
      host.Sync();
      if (image() == latest) break;
      frame.runLoop().FireTimers();
      usleep(10000);
    }
    EXPECT_LT(ticks, 50) << "the window never showed the latest value";
    RecordProperty("ticks_to_catch_up", ticks);

    // Removal and release while stopped.
    ASSERT_EQ(kill(server->Pid(), SIGSTOP), 0);
    {
      resumeLater watchdog(server->Pid());
      const auto t0 = std::chrono::steady_clock::now();
      EXPECT_EQ(view->vtbl->removed(view.get()), kResultOk);
      EXPECT_EQ(view->vtbl->setFrame(view.get(), nullptr), kResultOk);
      EXPECT_EQ(view.Reset(), 0u);
      EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
    }
    EXPECT_TRUE(frame.runLoop().ActiveTimers().empty());
    EXPECT_TRUE(frame.runLoop().ActiveEventHandlers().empty());
    server->Kill();
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
  }
  processBlock(plugin, block);
  unsetenv("DISPLAY");
}

// One call's wall time and what of it the thread spent neither computing
// nor waiting for a processor (the machine may be busy with others), in
// milliseconds.
struct callTime {
  double wall = 0, waited = 0;
};
template <class F>
callTime timeOf(F&& call) {
  const threadTimes before = schedulerTimes();
  const auto t0 = std::chrono::steady_clock::now();
  call();
  const double wall =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  const threadTimes after = schedulerTimes();
  return {wall, wall - (after.running - before.running) - (after.runnable - before.runnable)};
}

// Every host call that makes the editor send something, many times over on a
// stopped server: the requests pile up where the connection cannot take
// them, and none of the calls may wait for the server.
TEST(DisplayLoss, AStoppedServerNeverHoldsResizesFocusKeysOrRemoval) {
  if (!xvfb::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  std::string why;
  std::unique_ptr<xvfb::Server> server = xvfb::Server::Start({}, why);
  ASSERT_TRUE(server) << why;
  setenv("DISPLAY", server->Display().c_str(), 1);
  quarriontest::Instance plugin;
  ASSERT_TRUE(plugin.Start(256));
  testhost::PlugFrame frame;
  {
    xvfb::Client host;
    ASSERT_TRUE(host.ok());
    const xcb_window_t parent = host.CreateHostWindow(1200, 700);
    host.Sync();
    const int descriptorsBefore = openDescriptors();
    vst3::IEditController* c = plugin.controller();
    auto view = Ref<vst3::IPlugView>::Adopt(c->vtbl->createView(c, "editor"));
    ASSERT_TRUE(view);
    ASSERT_EQ(view->vtbl->setFrame(view.get(), frame.get()), kResultOk);
    ASSERT_EQ(view->vtbl->attached(view.get(), reinterpret_cast<void*>(uintptr_t{parent}),
                                   vst3::kPlatformTypeX11EmbedWindowID),
              kResultOk);
    for (int i = 0; i < 3; ++i) frame.runLoop().FireTimers();
    host.Sync();

    ASSERT_EQ(kill(server->Pid(), SIGSTOP), 0);
    {
      resumeLater watchdog(server->Pid());
      double slowestWall = 0, slowestWait = 0;
      int slow = 0;
      int slowestAt = -1;
      auto note = [&](const callTime& t, int at) {
        slowestWall = std::max(slowestWall, t.wall);
        if (t.waited > slowestWait) {
          slowestWait = t.waited;
          slowestAt = at;
        }
        if (t.waited >= 100) ++slow;
      };
      for (int i = 0; i < 2000; ++i) {
        // A new size every time, so that every call has something to send.
        vst3::ViewRect r{0, 0, 543 + i % 97, 287 + i % 61};
        vst3::tresult result = vst3::kResultFalse;
        note(timeOf([&] { result = view->vtbl->onSize(view.get(), &r); }), i);
        EXPECT_EQ(result, kResultOk) << "onSize " << i;
        if (i % 50 == 0) {
          note(timeOf([&] {
                 view->vtbl->onFocus(view.get(), 1);
                 view->vtbl->onKeyDown(view.get(), 'a', 0, 0);
                 view->vtbl->onKeyUp(view.get(), 'a', 0, 0);
                 view->vtbl->onFocus(view.get(), 0);
                 frame.runLoop().FireTimers();
               }),
               -i);
        }
      }
      // Waiting for the server is what must not happen; the calls' own work
      // (the editor redraws at each size) is another matter.
      EXPECT_EQ(slow, 0) << "longest wait " << slowestWait << " ms (call " << slowestAt << ")";
      RecordProperty("longest_wait_on_a_stopped_server_ms", std::to_string(slowestWait));
      RecordProperty("slowest_call_on_a_stopped_server_ms", std::to_string(slowestWall));
      RecordProperty("calls_waiting_100_ms_or_more", slow);
    }

    // Running again, the window takes the last size the host gave.
    ASSERT_EQ(kill(server->Pid(), SIGCONT), 0);
    const xcb_window_t child = host.FirstChild(parent);
    ASSERT_NE(child, 0u);
    const int lastWidth = 543 + 1999 % 97, lastHeight = 287 + 1999 % 61;
    int width = 0, height = 0;
    for (int tick = 0; tick < 50 && (width != lastWidth || height != lastHeight); ++tick) {
      frame.runLoop().FireTimers();
      host.Sync();
      xcb_get_geometry_reply_t* g =
          xcb_get_geometry_reply(host.conn(), xcb_get_geometry(host.conn(), child), nullptr);
      ASSERT_NE(g, nullptr);
      width = g->width;
      height = g->height;
      std::free(g);
      usleep(10000);
    }
    EXPECT_EQ(width, lastWidth);
    EXPECT_EQ(height, lastHeight);

    // Removal and release while stopped.
    ASSERT_EQ(kill(server->Pid(), SIGSTOP), 0);
    {
      resumeLater watchdog(server->Pid());
      const callTime removal = timeOf([&] {
        EXPECT_EQ(view->vtbl->removed(view.get()), kResultOk);
        EXPECT_EQ(view->vtbl->setFrame(view.get(), nullptr), kResultOk);
        EXPECT_EQ(view.Reset(), 0u);
      });
      EXPECT_LT(removal.waited, 100.0);
      RecordProperty("removed_on_a_stopped_server_ms", std::to_string(removal.wall));
    }
    EXPECT_TRUE(frame.runLoop().ActiveTimers().empty());
    server->Kill();
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
  }
  unsetenv("DISPLAY");
}

TEST(DisplayLoss, ARunLoopWithoutTimersFailsTheAttachAndLeavesNoWindow) {
  if (!xvfb::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  std::string why;
  xvfb::Server* server = xvfb::Shared(&why);
  ASSERT_NE(server, nullptr) << "start Xvfb: " << why;
  quarriontest::Instance plugin;
  ASSERT_TRUE(plugin.Start(256));
  xvfb::Client host;
  ASSERT_TRUE(host.ok());
  const xcb_window_t parent = host.CreateHostWindow(800, 480);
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

// setProcessing(false) of the built module where hosts call it: on the audio
// thread between blocks and on a thread of its own. The restart it owes the
// host after a program switch must reach the host's UI thread.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "quarrion_instance.h"
#include "support/component_handler.h"
#include "support/process_block.h"

namespace {

using testhost::ComponentHandler;

constexpr vst3::ParamID kSelector = 11;
constexpr int32_t kBlock = 64;

// A switch left for the next block when processing stops is made by
// setProcessing(false), on whatever thread the host calls it. The host
// hears of it (restartComponent) on its UI thread, at the next call it
// makes there, never on the thread that stopped processing.
TEST(ProcessingStop, TheRestartOfAProgramSwitchReachesTheUIThread) {
  const struct {
    const char* name;
    bool onAudioThread;  // else on a thread of its own
  } cases[] = {{"stopped on the audio thread between blocks", true},
               {"stopped on a third thread", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    quarriontest::Instance in;
    ComponentHandler handler;
    std::mutex mu;
    std::vector<std::thread::id> restarts;
    handler.OnCall = [&](const ComponentHandler::Call& call) {
      if (call.kind != ComponentHandler::Kind::kRestartComponent) return;
      std::lock_guard lock(mu);
      restarts.push_back(std::this_thread::get_id());
    };
    ASSERT_EQ(in.controller()->vtbl->setComponentHandler(in.controller(), handler.get()),
              vst3::kResultOk);
    ASSERT_TRUE(in.Start(kBlock));

    std::promise<void> processed, chosen;
    std::thread audio([&] {
      testhost::ProcessBlock block(kBlock);
      EXPECT_EQ(in.Process(block.get()), vst3::kResultOk);
      processed.set_value();
      chosen.get_future().wait();
      if (c.onAudioThread) {
        EXPECT_EQ(in.SetProcessing(false), vst3::kResultOk);
      }
    });
    processed.get_future().wait();
    // Processing runs: the choice is left for the next block.
    ASSERT_EQ(in.Set(kSelector, 2.0 / 3), vst3::kResultOk);
    chosen.set_value();
    audio.join();
    if (!c.onAudioThread) {
      std::thread third([&] { EXPECT_EQ(in.SetProcessing(false), vst3::kResultOk); });
      third.join();
    }
    EXPECT_DOUBLE_EQ(in.Get(kSelector), 2.0 / 3) << "the stop did not switch";

    // The host's next call on its UI thread (this one).
    (void)in.Get(0);
    const std::vector<ComponentHandler::Call> calls =
        handler.CallsOf(ComponentHandler::Kind::kRestartComponent);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].flags, vst3::kParamValuesChanged);
    std::lock_guard lock(mu);
    ASSERT_EQ(restarts.size(), 1u);
    EXPECT_EQ(restarts[0], std::this_thread::get_id()) << "restartComponent off the UI thread";
    ASSERT_EQ(in.controller()->vtbl->setComponentHandler(in.controller(), nullptr),
              vst3::kResultOk);
  }
}

}  // namespace

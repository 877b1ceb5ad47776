// setProcessing(false) of the built module where hosts call it: on the audio
// thread between blocks, on a thread of its own, from a host callback inside
// process, and at a real-time priority above the audio thread's on the same
// processor. It must return soon, and the restart it owes the host after a
// program switch must reach the host's UI thread.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "quarrion_instance.h"
#include "support/component_handler.h"
#include "support/host_object.h"
#include "support/process_block.h"

namespace {

using Clock = std::chrono::steady_clock;
using testhost::ComponentHandler;

constexpr vst3::ParamID kSelector = 11;
constexpr int32_t kBlock = 64;

double millisecondsSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// A host's parameter changes that call `inside` when the plug-in asks for
// their count inside process (a host calling back into the plug-in from
// there), and carry no change.
class CallingChanges {
 public:
  explicit CallingChanges(std::function<void()> inside) : inside_(std::move(inside)) {
    face_.iface.vtbl = &vtbl;
    face_.owner = this;
  }
  vst3::IParameterChanges* get() { return face_.get(); }

 private:
  static CallingChanges* of(void* self) {
    return static_cast<CallingChanges*>(
        reinterpret_cast<testhost::Face<vst3::IParameterChanges>*>(self)->owner);
  }
  static vst3::tresult queryInterface(void*, const uint8_t*, void** obj) {
    *obj = nullptr;
    return vst3::kNoInterface;
  }
  static uint32_t addRef(void*) { return 2; }
  static uint32_t release(void*) { return 1; }
  static int32_t getParameterCount(void* self) {
    of(self)->inside_();
    return 0;
  }
  static vst3::IParamValueQueue* getParameterData(void*, int32_t) { return nullptr; }
  static vst3::IParamValueQueue* addParameterData(void*, const vst3::ParamID*, int32_t*) {
    return nullptr;
  }
  static constexpr vst3::IParameterChangesVtbl vtbl{
      queryInterface, addRef, release, getParameterCount, getParameterData, addParameterData};

  std::function<void()> inside_;
  testhost::Face<vst3::IParameterChanges> face_{};
};

// Runs `call` on a thread of its own and waits up to `bound` for it. A call
// that does not return by then cannot be taken back: the program ends.
void returnsWithin(std::chrono::seconds bound, const char* what, std::function<void()> call) {
  std::packaged_task<void()> task(std::move(call));
  std::future<void> done = task.get_future();
  std::thread t(std::move(task));
  if (done.wait_for(bound) != std::future_status::ready) {
    std::fprintf(stderr, "%s has not returned after %lld s\n", what,
                 static_cast<long long>(bound.count()));
    std::fflush(stderr);
    _exit(1);
  }
  t.join();
}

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

// A host that stops processing from a callback inside process: the call
// returns at once, and the program chosen before is still switched.
TEST(ProcessingStop, FromInsideProcessReturnsAtOnce) {
  quarriontest::Instance in;
  ASSERT_TRUE(in.Start(kBlock));
  testhost::ProcessBlock block(kBlock);
  ASSERT_EQ(in.Process(block.get()), vst3::kResultOk);
  ASSERT_EQ(in.Set(kSelector, 1.0 / 3), vst3::kResultOk);

  double took = -1;
  CallingChanges stopping([&] {
    const auto t0 = Clock::now();
    EXPECT_EQ(in.SetProcessing(false), vst3::kResultOk);
    took = millisecondsSince(t0);
  });
  block.SetInputChanges(stopping.get());
  returnsWithin(std::chrono::seconds(5), "process calling setProcessing(false)",
                [&] { EXPECT_EQ(in.Process(block.get()), vst3::kResultOk); });
  std::printf("setProcessing(false) inside process: %.3f ms\n", took);
  EXPECT_GE(took, 0);
  EXPECT_LT(took, 50) << "setProcessing(false) inside process took " << took << " ms";
  EXPECT_DOUBLE_EQ(in.Get(kSelector), 1.0 / 3);
}

// Two processors the test may pin threads to, or none.
std::vector<int> twoProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return {};
  std::vector<int> found;
  for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && found.size() < 2; --cpu) {
    if (CPU_ISSET(cpu, &set)) found.push_back(cpu);
  }
  return found.size() == 2 ? found : std::vector<int>{};
}

bool pin(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

bool realtime(int priority) {
  sched_param p{};
  p.sched_priority = priority;
  return pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) == 0;
}

// The host's audio thread at real-time priority 10 is inside a long process
// call when a thread at priority 20 on the same processor stops processing.
// The stop waits for the call to end without keeping the audio thread from
// ending it. A watchdog on another processor takes the caller's priority
// away after a second, so that a waiter that never lets the audio thread
// run is measured rather than left hanging.
TEST(ProcessingStop, ACallerAboveTheAudioThreadOnItsProcessorLetsItFinish) {
  const std::vector<int> cpus = twoProcessors();
  if (cpus.empty()) GTEST_SKIP() << "needs two processors";
  {
    bool allowed = false;
    std::thread probe([&] { allowed = realtime(10); });
    probe.join();
    if (!allowed) GTEST_SKIP() << "no real-time scheduling allowed";
  }
  quarriontest::Instance in;
  ASSERT_TRUE(in.Start(kBlock));

  constexpr auto kBusy = std::chrono::milliseconds(20);
  std::atomic<bool> inside{false};
  CallingChanges busy([&] {
    inside.store(true);
    const auto until = Clock::now() + kBusy;
    while (Clock::now() < until) {
    }
  });
  std::atomic<bool> stopped{false};
  std::thread audio([&] {
    EXPECT_TRUE(pin(cpus[0]));
    EXPECT_TRUE(realtime(10));
    testhost::ProcessBlock block(kBlock);
    block.SetInputChanges(busy.get());
    while (!stopped.load()) {
      EXPECT_EQ(in.Process(block.get()), vst3::kResultOk);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::atomic<pthread_t> callerThread{};
  std::atomic<bool> callerDone{false};
  double took = -1;
  std::thread caller([&] {
    callerThread.store(pthread_self());
    EXPECT_TRUE(pin(cpus[0]));
    EXPECT_TRUE(realtime(20));
    while (!inside.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // well inside the call
    const auto t0 = Clock::now();
    EXPECT_EQ(in.SetProcessing(false), vst3::kResultOk);
    took = millisecondsSince(t0);
    callerDone.store(true);
    stopped.store(true);
  });
  std::thread watchdog([&] {
    EXPECT_TRUE(pin(cpus[1]));
    const auto until = Clock::now() + std::chrono::seconds(1);
    while (!callerDone.load() && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!callerDone.load()) {
      sched_param p{};
      pthread_setschedparam(callerThread.load(), SCHED_OTHER, &p);
    }
  });
  caller.join();
  watchdog.join();
  audio.join();
  std::printf("setProcessing(false) above the audio thread: %.1f ms\n", took);
  EXPECT_LT(took, 200) << "setProcessing(false) took " << took << " ms";
}

}  // namespace

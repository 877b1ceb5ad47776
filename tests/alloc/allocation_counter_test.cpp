// The counter that the allocation and soak tests rely on
// (allocation_counter.h): every allocation function counts, in this program
// and inside the loaded module's process, only while armed, and with the
// thread scope only on the arming thread. The module loaded here is the test
// build that allocates in process (alloc_probe.h).
#include "allocation_counter.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "alloc_probe.h"
#include "quarrion_instance.h"
#include "support/process_block.h"

namespace {

// Through a volatile pointer, so that the compiler cannot leave out a pair
// of allocation and release.
void* volatile kept = nullptr;

struct alignas(64) Wide {
  char bytes[64];
};

// Keeps p in `kept`, then hands back what `kept` holds.
void* keep(void* p) {
  kept = p;
  return kept;
}

const struct {
  const char* name;
  void (*run)();
  long calls;
} kCalls[] = {
    {"new and delete", [] { delete static_cast<int*>(keep(new int(1))); }, 2},
    {"aligned new and delete", [] { delete static_cast<Wide*>(keep(new Wide)); }, 2},
    {"malloc and free", [] { std::free(keep(std::malloc(24))); }, 2},
    {"calloc and free", [] { std::free(keep(std::calloc(3, 8))); }, 2},
    {"realloc of null, realloc larger, free",
     [] { std::free(keep(std::realloc(keep(std::realloc(nullptr, 24)), 4096))); }, 3},
    {"aligned_alloc and free", [] { std::free(keep(std::aligned_alloc(64, 64))); }, 2},
    {"posix_memalign and free",
     [] {
       void* p = nullptr;
       if (posix_memalign(&p, 64, 64) == 0) std::free(keep(p));
     },
     2},
    {"memalign and free", [] { std::free(keep(memalign(64, 64))); }, 2},
    {"valloc and free", [] { std::free(keep(valloc(64))); }, 2},
    {"free of null", [] { std::free(keep(nullptr)); }, 0},
};

TEST(AllocationCounter, EveryAllocationFunctionCountsOnTheArmedThreadOnly) {
  for (const auto& c : kCalls) {
    SCOPED_TRACE(c.name);
    alloccount::Reset();
    c.run();
    EXPECT_EQ(alloccount::Counted(), 0) << "unarmed";

    alloccount::Arm(alloccount::Scope::thisThread);
    c.run();
    alloccount::Disarm();
    EXPECT_EQ(alloccount::Counted(), c.calls);

    // Armed here while another thread allocates.
    alloccount::Reset();
    std::atomic<bool> armed{false};
    std::thread other([&] {
      while (!armed) std::this_thread::yield();
      c.run();
    });
    alloccount::Arm(alloccount::Scope::thisThread);
    armed = true;
    other.join();
    alloccount::Disarm();
    EXPECT_EQ(alloccount::Counted(), 0) << "armed on another thread";

    // Armed everywhere, another thread's calls count too (and those that
    // make and end the thread).
    alloccount::Arm(alloccount::Scope::everyThread);
    std::thread(c.run).join();
    alloccount::Disarm();
    EXPECT_GE(alloccount::Counted(), c.calls) << "armed on every thread";
  }
}

TEST(AllocationCounter, LiveBytesFollowEveryAllocationFunction) {
  const long long before = alloccount::LiveBytes();
  void* a = keep(std::malloc(1000));
  void* b = keep(std::calloc(10, 100));
  void* c = keep(std::aligned_alloc(64, 1024));
  void* d = nullptr;
  ASSERT_EQ(posix_memalign(&d, 64, 1024), 0);
  void* e = keep(new int[250]);
  const long long holding = alloccount::LiveBytes();
  EXPECT_GE(holding - before, 5000);
  a = keep(std::realloc(a, 100000));
  EXPECT_GE(alloccount::LiveBytes() - holding, 99000);
  for (void* p : {a, b, c, d}) std::free(keep(p));
  delete[] static_cast<int*>(keep(e));
  EXPECT_EQ(alloccount::LiveBytes(), before);
}

TEST(AllocationCounter, AllocationsInsideTheLoadedModulesProcessAreCounted) {
  constexpr int32_t kBlock = 64;
  quarriontest::Instance plugin;
  ASSERT_TRUE(plugin.Start(kBlock));
  testhost::ProcessBlock block(kBlock);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(plugin.Process(block.get()), vst3::kResultOk);

  // One block on an audio thread of its own, counted there.
  const auto countedInProcess = [&](int32_t samples) {
    long counted = -1;
    std::thread audio([&] {
      block.SetNumSamples(samples);
      alloccount::Reset();
      alloccount::Arm(alloccount::Scope::thisThread);
      const vst3::tresult r = plugin.Process(block.get());
      alloccount::Disarm();
      counted = alloccount::Counted();
      EXPECT_EQ(r, vst3::kResultOk);
    });
    audio.join();
    return counted;
  };
  // The module's own processing allocates nothing, so every call counted
  // below is one the test build adds.
  EXPECT_EQ(countedInProcess(kBlock), 0);
  const struct {
    allocprobe::Kind kind;
    const char* name;
    long calls;
  } cases[] = {
      {allocprobe::kMalloc, "malloc", 2},
      {allocprobe::kCalloc, "calloc", 2},
      {allocprobe::kRealloc, "realloc", 3},
      {allocprobe::kAlignedAlloc, "aligned_alloc", 2},
      {allocprobe::kPosixMemalign, "posix_memalign", 2},
      {allocprobe::kOperatorNew, "operator new[]", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(countedInProcess(c.kind), c.calls) << c.name;

  // Unarmed, the same block counts nothing.
  alloccount::Reset();
  block.SetNumSamples(allocprobe::kMalloc);
  ASSERT_EQ(plugin.Process(block.get()), vst3::kResultOk);
  EXPECT_EQ(alloccount::Counted(), 0);
}

}  // namespace

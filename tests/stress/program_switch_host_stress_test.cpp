// Program switches inside process() of the built module against getState on
// the host's main thread. Every block first moves all eleven controls to one
// value and then selects a program, so each program's slot always holds a
// single value: a saved state whose custom block shows a program with
// differing values caught a switch half way.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "quarrion_instance.h"
#include "support/memory_stream.h"
#include "support/parameter_changes.h"
#include "support/process_block.h"

namespace {

constexpr int kControls = 11;
constexpr int kPrograms = 4;
constexpr vst3::ParamID kSelector = 11;
constexpr int kBlocks = 20000;
constexpr int kBlock = 32;

// Where the bank block of a state starts, or 0 when it is not where it
// should be.
size_t bankAt(const std::vector<uint8_t>& state) {
  if (state.size() < 14) return 0;
  int32_t count = 0;
  std::memcpy(&count, state.data() + 10, 4);
  const size_t at = 14 + 12 * static_cast<size_t>(count) + 12;
  if (count < 0 || state.size() != at + 4 + 8 * kPrograms * kControls) return 0;
  return at;
}

// The first program of the state's bank block whose entries differ, or -1;
// -2 when the state has no bank block.
int tornProgram(const std::vector<uint8_t>& state) {
  const size_t at = bankAt(state);
  if (at == 0) return -2;
  if (std::memcmp(state.data() + at, "PB01", 4) != 0) return -2;
  for (int p = 0; p < kPrograms; ++p) {
    const uint8_t* first = state.data() + at + 4 + 8 * p * kControls;
    for (int c = 1; c < kControls; ++c) {
      if (std::memcmp(first, first + 8 * c, 8) != 0) return p;
    }
  }
  return -1;
}

TEST(ProgramSwitchHostStress, SavedStatesHoldEachProgramWhole) {
  quarriontest::Instance in;
  ASSERT_TRUE(in.Start(kBlock));
  {
    // Start from controls and slots that all hold one value.
    testhost::MemoryStream out;
    ASSERT_EQ(in.component()->vtbl->getState(in.component(), out.get()), vst3::kResultOk);
    std::vector<uint8_t> state = out.Bytes();
    const size_t at = bankAt(state);
    ASSERT_NE(at, 0u);
    const double half = 0.5;
    for (size_t r = 14; r + 12 <= at - 12; r += 12) {
      uint32_t id = 0;
      std::memcpy(&id, state.data() + r, 4);
      if (id != kSelector) std::memcpy(state.data() + r + 4, &half, 8);
    }
    for (size_t e = at + 4; e < state.size(); e += 8) std::memcpy(state.data() + e, &half, 8);
    testhost::MemoryStream back(state);
    ASSERT_EQ(in.component()->vtbl->setState(in.component(), back.get()), vst3::kResultOk);
    ASSERT_EQ(tornProgram(state), -1);
  }
  std::atomic<bool> done{false};
  std::atomic<int> failedBlocks{0};

  std::thread audio([&] {
    testhost::ProcessBlock block(kBlock);
    std::vector<testhost::ParamPoint> points(kControls + 1);
    for (int g = 0; g < kBlocks; ++g) {
      const double v = (g % 997 + 1) / 1000.0;
      for (int c = 0; c < kControls; ++c) points[c] = {static_cast<vst3::ParamID>(c), 0, v};
      points[kControls] = {kSelector, 1, (g % kPrograms) / 3.0};
      testhost::ParameterChanges changes(points);
      block.SetInputChanges(changes.get());
      if (in.Process(block.get()) != vst3::kResultOk) failedBlocks.fetch_add(1);
    }
    done.store(true);
  });

  // The host's main thread: saves, with controller selections in between
  // (pending for the audio thread while processing runs).
  int torn = -1;
  int saves = 0;
  for (int i = 0; !done.load() && torn == -1; ++i) {
    testhost::MemoryStream s;
    ASSERT_EQ(in.component()->vtbl->getState(in.component(), s.get()), vst3::kResultOk);
    torn = tornProgram(s.Bytes());
    ++saves;
    if (i % 4 == 0) {
      EXPECT_EQ(in.Set(kSelector, (i / 4 % kPrograms) / 3.0), vst3::kResultOk);
    }
  }
  audio.join();
  EXPECT_EQ(failedBlocks.load(), 0);
  EXPECT_EQ(torn, -1) << "save " << saves
                      << (torn == -2 ? " has no bank block" : " held a half-switched program");
  EXPECT_EQ(in.SetProcessing(false), vst3::kResultOk);
}

}  // namespace

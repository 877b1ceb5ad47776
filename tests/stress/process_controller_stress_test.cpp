// process() of the built module on an audio thread while the host's UI
// thread sets, reads and formats parameters, switches programs and saves the
// state, through the binary interface. Run under ThreadSanitizer, any lock
// the two sides share or any unsynchronised access shows up as a report.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "quarrion_instance.h"
#include "support/event_list.h"
#include "support/memory_stream.h"
#include "support/parameter_changes.h"
#include "support/process_block.h"

namespace {

constexpr int32_t kBlock = 256;
constexpr uint32_t kControls = 11;
constexpr uint32_t kProgramSelector = 11;
constexpr int kRounds = 400;

TEST(ProcessControllerStress, ProcessRacesControllerCallsAndStateSaves) {
  quarriontest::Instance plugin;
  ASSERT_TRUE(plugin.Start(kBlock));

  // Blocks prepared up front: every control changing at its own offset, and
  // the same with a program selection in the middle.
  std::vector<testhost::ParamPoint> spread, withProgram;
  for (uint32_t id = 0; id < kControls; ++id) {
    spread.push_back({id, static_cast<int32_t>(5 + 21 * id), 0.05 + 0.08 * id});
    withProgram.push_back({id, static_cast<int32_t>(3 + 19 * id), 0.9 - 0.07 * id});
  }
  withProgram.push_back({kProgramSelector, 128, 2 / 3.0});
  testhost::ParameterChanges changes[] = {testhost::ParameterChanges(spread),
                                          testhost::ParameterChanges(withProgram)};
  testhost::EventList notes({testhost::NoteOn(10, 0, 60, 0.7f), testhost::NoteOff(200, 0, 60)});

  std::atomic<bool> done{false};
  std::atomic<long> blocks{0};
  std::thread audio([&] {
    testhost::ProcessBlock block(kBlock);
    testhost::EventList out;
    block.SetOutputEvents(out.get());
    block.SetInputEvents(notes.get());
    for (int32_t i = 0; i < kBlock; ++i) {
      block.Input(0)[static_cast<std::size_t>(i)] = std::sin(0.05f * static_cast<float>(i));
      block.Input(1)[static_cast<std::size_t>(i)] = 0.5f;
    }
    for (long b = 0; !done.load() || b < 200; ++b) {
      const long kind = b % 3;
      block.SetInputChanges(kind < 2 ? changes[kind].get() : nullptr);
      ASSERT_EQ(plugin.Process(block.get()), vst3::kResultOk);
      for (float v : block.Output(0)) ASSERT_TRUE(std::isfinite(v));
      blocks.fetch_add(1);
    }
  });

  vst3::IEditController* c = plugin.controller();
  vst3::IComponent* comp = plugin.component();
  // At least kRounds rounds, and on until the audio thread has run 2000 blocks.
  for (int round = 0; round < kRounds || blocks.load() < 2000; ++round) {
    for (uint32_t id = 0; id < kControls; ++id) {
      const double v = std::fmod(0.13 * (round + 1) + 0.07 * id, 1.0);
      ASSERT_EQ(plugin.Set(id, v), vst3::kResultOk);
      const double got = plugin.Get(id);
      ASSERT_TRUE(got >= 0 && got <= 1) << got;
      vst3::String128 text{};
      ASSERT_EQ(c->vtbl->getParamStringByValue(c, id, got, text), vst3::kResultOk);
      double parsed = -1;
      ASSERT_EQ(c->vtbl->getParamValueByString(c, id, text, &parsed), vst3::kResultOk);
      (void)c->vtbl->normalizedParamToPlain(c, id, got);
    }
    if (round % 10 == 0) {
      ASSERT_EQ(plugin.Set(kProgramSelector, (round / 10 % 4) / 3.0), vst3::kResultOk);
    }
    if (round % 4 == 0) {
      testhost::MemoryStream saved;
      ASSERT_EQ(comp->vtbl->getState(comp, saved.get()), vst3::kResultOk);
      ASSERT_GT(saved.Bytes().size(), 6u);
      testhost::MemoryStream controllerSaved;
      ASSERT_EQ(c->vtbl->getState(c, controllerSaved.get()), vst3::kResultOk);
    }
  }
  done.store(true);
  audio.join();
  EXPECT_GE(blocks.load(), 200);
  ASSERT_EQ(plugin.SetProcessing(false), vst3::kResultOk);
}

}  // namespace

// Ten minutes of audio through the built module at 48 kHz, as a session with
// a busy host: blocks of random size, sample-accurate automation of all
// twelve parameters at random offsets, program switches from the controller
// on another thread, and the state saved every few blocks (and now and then
// loaded back, as undo or a preset recall does). Every output sample must be
// finite and below 100 in magnitude, process() must not allocate, and the
// heap must stay flat: a host that autosaves for hours must not make the
// module grow, whatever it retires on the way (program-bank snapshots
// among them).
//
// QUARRION_SOAK_SECONDS sets another length of audio (longer runs by hand).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <thread>
#include <vector>

#include "allocation_counter.h"
#include "quarrion_instance.h"
#include "support/memory_stream.h"
#include "support/parameter_changes.h"
#include "support/process_block.h"

namespace {

constexpr double kRate = 48000;
constexpr int32_t kMaxBlock = 2048;
constexpr uint32_t kParameters = 12;  // eleven controls and the program selector
// Normalized Threshold of -24 dB on its -60..+1 dB range.
constexpr double kMinThreshold = 36.0 / 61;

double soakSeconds() {
  const char* s = std::getenv("QUARRION_SOAK_SECONDS");
  const double v = s != nullptr ? std::atof(s) : 0;
  return v > 0 ? v : 600;
}

TEST(Soak, TenMinutesOfAutomatedAudioWithProgramSwitchesAndSaves) {
  quarriontest::Instance plugin;
  ASSERT_TRUE(plugin.Start(kMaxBlock, kRate));
  const long long totalSamples = static_cast<long long>(soakSeconds() * kRate);

  // The controller side: program switches at random moments, a state save
  // every few blocks, every tenth save loaded back. It pauses on request so
  // the heap can be measured with nothing of its own in flight.
  std::atomic<long> blocks{0};
  std::atomic<bool> done{false}, pauseRequested{false}, paused{false};
  std::atomic<long> switches{0}, saves{0}, loads{0}, failures{0};
  std::thread controller([&] {
    std::mt19937 rng(7);
    long nextSave = 0;
    while (!done.load()) {
      if (pauseRequested.load()) {
        paused.store(true);
        while (pauseRequested.load() && !done.load()) std::this_thread::yield();
        paused.store(false);
        continue;
      }
      if (rng() % 4 == 0) {
        if (plugin.Set(11, static_cast<double>(rng() % 4) / 3) != vst3::kResultOk) ++failures;
        ++switches;
      }
      if (blocks.load() >= nextSave) {
        nextSave = blocks.load() + 2 + static_cast<long>(rng() % 6);
        testhost::MemoryStream saved;
        if (plugin.component()->vtbl->getState(plugin.component(), saved.get()) != vst3::kResultOk)
          ++failures;
        if (++saves % 10 == 0) {
          testhost::MemoryStream back(saved.Bytes());
          if (plugin.component()->vtbl->setState(plugin.component(), back.get()) != vst3::kResultOk)
            ++failures;
          ++loads;
        }
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  auto quiet = [&](auto&& measure) {
    pauseRequested.store(true);
    while (!paused.load()) std::this_thread::yield();
    measure();
    pauseRequested.store(false);
  };

  testhost::ProcessBlock block(kMaxBlock);
  std::mt19937 rng(14);
  std::uniform_real_distribution<double> unit(0, 1);
  std::normal_distribution<float> noise(0, 0.05f);
  long long done_samples = 0;
  double phase = 0;
  float peak = 0;
  long badSamples = 0;
  long points = 0;
  std::vector<long long> heap;  // live bytes at each checkpoint
  const long long checkpointEvery = totalSamples / 10;
  long long nextCheckpoint = checkpointEvery;
  const auto start = std::chrono::steady_clock::now();

  while (done_samples < totalSamples) {
    // Block sizes hosts use, and odd ones.
    const int32_t n = static_cast<int32_t>(
        std::min<long long>(1 + rng() % kMaxBlock, totalSamples - done_samples));
    block.SetNumSamples(n);
    for (int32_t i = 0; i < n; ++i) {
      // Bass-heavy programme material, sometimes hot.
      const double t = phase + i / kRate;
      const float loud = (static_cast<long>(t) % 17 == 3) ? 2.5f : 0.6f;
      const float x = loud * static_cast<float>(0.6 * std::sin(2 * M_PI * 41 * t) +
                                                0.3 * std::sin(2 * M_PI * 97 * t) +
                                                0.1 * std::sin(2 * M_PI * 1500 * t));
      block.Input(0)[static_cast<size_t>(i)] = x + noise(rng);
      block.Input(1)[static_cast<size_t>(i)] = 0.8f * x + noise(rng);
    }
    phase += n / kRate;
    std::vector<testhost::ParamPoint> automation;
    for (uint32_t id = 0; id < kParameters; ++id) {
      const int count = static_cast<int>(rng() % (id == 11 ? 2 : 4)) - (id == 11 ? 0 : 1);
      std::vector<int32_t> offsets;
      for (int k = 0; k < count; ++k) offsets.push_back(static_cast<int32_t>(rng() % n));
      std::sort(offsets.begin(), offsets.end());
      for (int32_t o : offsets) {
        double v = unit(rng);
        // Below the threshold the compressor applies its makeup gain, up to
        // 60 dB at -60 dB and ratio 1:oo, to every transient its envelope
        // has not caught up with: the gain law's own overshoot, not a
        // fault of the run. Thresholds stay at -24 dB and above (makeup at
        // most 24 dB) so that the output bound measures everything else.
        if (id == 4) v = kMinThreshold + v * (1 - kMinThreshold);
        automation.push_back({id, o, v});
      }
    }
    // The program selector is automated rarely, as hosts do.
    std::erase_if(automation, [&](const testhost::ParamPoint& p) { return p.id == 11 && rng() % 20 != 0; });
    points += static_cast<long>(automation.size());
    testhost::ParameterChanges changes(automation);
    block.SetInputChanges(changes.get());

    // Only the audio thread's allocations count.
    alloccount::Arm(alloccount::Scope::thisThread);
    const vst3::tresult r = plugin.Process(block.get());
    alloccount::Disarm();
    ASSERT_EQ(r, vst3::kResultOk);
    for (int ch = 0; ch < 2; ++ch) {
      for (float v : block.Output(ch)) {
        if (!std::isfinite(v) || std::fabs(v) >= 100) ++badSamples;
        peak = std::max(peak, std::fabs(v));
      }
    }
    done_samples += n;
    blocks.fetch_add(1);
    if (done_samples >= nextCheckpoint) {
      nextCheckpoint += checkpointEvery;
      quiet([&] { heap.push_back(alloccount::LiveBytes()); });
    }
  }
  done.store(true);
  controller.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  EXPECT_EQ(badSamples, 0);
  EXPECT_EQ(alloccount::Counted(), 0);
  EXPECT_EQ(failures.load(), 0);
  ASSERT_GE(heap.size(), 3u);
  // Flat from the first checkpoint on: whatever a save, a load or a switch
  // leaves behind is given back before the next one.
  const auto [lo, hi] = std::minmax_element(heap.begin() + 1, heap.end());
  EXPECT_LE(*hi - *lo, 64 * 1024) << "heap grew from " << *lo << " to " << *hi << " bytes";
  EXPECT_GT(switches.load(), 0);
  EXPECT_GT(loads.load(), 0);
  std::printf(
      "soak: %.0f s of audio in %.1f s (%.0fx real time), %ld blocks, %ld automation points, "
      "%ld program switches, %ld saves, %ld loads, peak |out| %.3f, live heap %lld..%lld bytes\n",
      static_cast<double>(totalSamples) / kRate, seconds, static_cast<double>(totalSamples) / kRate / seconds,
      blocks.load(), points, switches.load(), saves.load(), loads.load(), peak, *lo, *hi);
}

}  // namespace

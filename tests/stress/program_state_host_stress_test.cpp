// Program switches inside process() of the built module against the host's
// main thread: state saves and loads, and program choices of the controller.
//
// For saves and loads every program's slot holds values of its own and the
// controls hold the current program's, and the audio thread automates the
// selector to another program in every block without moving any control,
// so at every moment the controls are the selected program's slot. A saved
// state must show exactly that; a loaded state must be all there is
// afterwards, whatever the switches did meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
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
constexpr int32_t kBlock = 32;

// A state as the module writes it: parameter values by ID and the bank's
// slots.
struct Picture {
  double controls[kControls] = {};
  double selector = -1;
  double bank[kPrograms][kControls] = {};
};

template <class T>
T read(const std::vector<uint8_t>& b, size_t at) {
  T v;
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}

std::optional<Picture> parse(const std::vector<uint8_t>& b) {
  if (b.size() < 14 || std::memcmp(b.data(), "TESSEL", 6) != 0) return std::nullopt;
  const auto count = read<int32_t>(b, 10);
  const size_t custom = 14 + 12 * static_cast<size_t>(count);
  const size_t bank = custom + 12;
  if (count < 0 || b.size() != bank + 4 + 8 * kPrograms * kControls) return std::nullopt;
  if (std::memcmp(b.data() + bank, "PB01", 4) != 0) return std::nullopt;
  Picture p;
  for (int32_t i = 0; i < count; ++i) {
    const auto id = read<uint32_t>(b, 14 + 12 * static_cast<size_t>(i));
    const auto v = read<double>(b, 18 + 12 * static_cast<size_t>(i));
    if (id < kControls) p.controls[id] = v;
    if (id == kSelector) p.selector = v;
  }
  for (int prog = 0; prog < kPrograms; ++prog)
    for (int c = 0; c < kControls; ++c)
      p.bank[prog][c] = read<double>(b, bank + 4 + 8 * static_cast<size_t>(prog * kControls + c));
  return p;
}

// A state whose program p holds base + (p * 11 + c + 1) / 1000 for control
// c, with `selected` current (the controls at its slot).
std::vector<uint8_t> stateOf(quarriontest::Instance& in, double base, int selected) {
  testhost::MemoryStream out;
  EXPECT_EQ(in.component()->vtbl->getState(in.component(), out.get()), vst3::kResultOk);
  std::vector<uint8_t> b = out.Bytes();
  auto value = [base](int p, int c) { return base + (p * kControls + c + 1) / 1000.0; };
  const auto count = read<int32_t>(b, 10);
  for (int32_t i = 0; i < count; ++i) {
    const size_t at = 14 + 12 * static_cast<size_t>(i);
    const auto id = read<uint32_t>(b, at);
    if (id > kSelector) continue;  // other parameters keep their values
    const double v = id < kControls ? value(selected, static_cast<int>(id)) : selected / 3.0;
    std::memcpy(b.data() + at + 4, &v, 8);
  }
  const size_t bank = 14 + 12 * static_cast<size_t>(count) + 12 + 4;
  for (int p = 0; p < kPrograms; ++p) {
    for (int c = 0; c < kControls; ++c) {
      const double v = value(p, c);
      std::memcpy(b.data() + bank + 8 * static_cast<size_t>(p * kControls + c), &v, 8);
    }
  }
  return b;
}

// What is wrong with a picture of a state built by stateOf(base), or empty.
std::string fault(const Picture& p, double base) {
  const double sel = std::round(p.selector * 3);
  if (!(sel >= 0 && sel < kPrograms)) return "selector " + std::to_string(p.selector);
  const int current = static_cast<int>(sel);
  for (int prog = 0; prog < kPrograms; ++prog) {
    for (int c = 0; c < kControls; ++c) {
      if (p.bank[prog][c] != base + (prog * kControls + c + 1) / 1000.0)
        return "slot of program " + std::to_string(prog) + " holds " +
               std::to_string(p.bank[prog][c]);
    }
  }
  std::set<int> programs;
  for (int c = 0; c < kControls; ++c) {
    for (int prog = 0; prog < kPrograms; ++prog) {
      if (p.controls[c] == base + (prog * kControls + c + 1) / 1000.0) programs.insert(prog);
    }
    if (programs.empty()) return "control " + std::to_string(c) + " of another state";
  }
  if (programs.size() > 1) return "controls of two programs";
  if (*programs.begin() != current) return "another program's controls with the selector's";
  return {};
}

// The audio thread: a 32-sample block after another, each selecting the
// next program at offset 5, until stopped.
class Switcher {
 public:
  explicit Switcher(quarriontest::Instance& in)
      : thread_([this, &in] {
          testhost::ProcessBlock block(kBlock);
          std::vector<std::unique_ptr<testhost::ParameterChanges>> changes;
          for (int p = 0; p < kPrograms; ++p) {
            changes.push_back(std::make_unique<testhost::ParameterChanges>(
                std::vector<testhost::ParamPoint>{{kSelector, 5, p / 3.0}}));
          }
          for (long g = 0; !stop_.load(); ++g) {
            block.SetInputChanges(changes[static_cast<size_t>(g % kPrograms)]->get());
            if (in.Process(block.get()) != vst3::kResultOk) failed_.fetch_add(1);
            blocks_.fetch_add(1);
          }
        }) {}
  ~Switcher() { Stop(); }
  void Stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  long Blocks() const { return blocks_.load(); }
  int Failed() const { return failed_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<long> blocks_{0};
  std::atomic<int> failed_{0};
  std::thread thread_;
};

TEST(ProgramStateHostStress, SavesBesideSwitchesAreOnePicture) {
  quarriontest::Instance in;
  ASSERT_TRUE(in.Start(kBlock));
  const std::vector<uint8_t> start = stateOf(in, 0.1, 0);
  testhost::MemoryStream s0(start);
  ASSERT_EQ(in.component()->vtbl->setState(in.component(), s0.get()), vst3::kResultOk);

  constexpr int kSaves = 100000;
  int torn = 0;
  std::string first;
  Switcher audio(in);
  for (int i = 0; i < kSaves; ++i) {
    testhost::MemoryStream s;
    ASSERT_EQ(in.component()->vtbl->getState(in.component(), s.get()), vst3::kResultOk);
    const std::optional<Picture> p = parse(s.Bytes());
    ASSERT_TRUE(p) << "save " << i << " is not a state of the plug-in";
    const std::string f = fault(*p, 0.1);
    if (!f.empty() && torn++ == 0) first = "save " + std::to_string(i) + ": " + f;
  }
  audio.Stop();
  EXPECT_EQ(audio.Failed(), 0);
  EXPECT_GT(audio.Blocks(), 0);
  EXPECT_EQ(torn, 0) << torn << " of " << kSaves << " saves torn, the first " << first;
  EXPECT_EQ(in.SetProcessing(false), vst3::kResultOk);
}

TEST(ProgramStateHostStress, LoadsBesideSwitchesLeaveNothingOfThePreviousState) {
  quarriontest::Instance in;
  ASSERT_TRUE(in.Start(kBlock));
  const double bases[2] = {0.1, 0.5};
  const std::vector<uint8_t> states[2] = {stateOf(in, bases[0], 1), stateOf(in, bases[1], 2)};

  constexpr int kLoads = 4000;
  int stale = 0;
  std::string first;
  Switcher audio(in);
  for (int i = 0; i < kLoads; ++i) {
    testhost::MemoryStream load(states[i % 2]);
    ASSERT_EQ(in.component()->vtbl->setState(in.component(), load.get()), vst3::kResultOk);
    testhost::MemoryStream s;
    ASSERT_EQ(in.component()->vtbl->getState(in.component(), s.get()), vst3::kResultOk);
    const std::optional<Picture> p = parse(s.Bytes());
    ASSERT_TRUE(p);
    const std::string f = fault(*p, bases[i % 2]);
    if (!f.empty() && stale++ == 0) first = "load " + std::to_string(i) + ": " + f;
  }
  audio.Stop();
  EXPECT_EQ(audio.Failed(), 0);
  EXPECT_EQ(stale, 0) << stale << " of " << kLoads << " loads left stale values, the first "
                      << first;
  EXPECT_EQ(in.SetProcessing(false), vst3::kResultOk);
}

// Every switch a block makes for a choice of the controller is reported in
// that block's output changes (the host learns of it nowhere else). The
// choices come as fast as the controller can make them, the blocks are
// empty: the race between a choice and the block's program step is tried
// as often as it can be.
TEST(ProgramStateHostStress, EveryControllerChoiceABlockSwitchesIsReported) {
  quarriontest::Instance in;
  ASSERT_TRUE(in.Start(kBlock));
  constexpr long kBlocks = 400000;
  std::atomic<bool> done{false};
  long unreported = 0;
  long switchedBlocks = 0;
  std::thread audio([&] {
    testhost::ProcessBlock block(kBlock);
    block.SetNumSamples(0);
    testhost::ParameterChanges out({}, 64, 256);
    block.SetOutputChanges(out.get());
    for (long b = 0; b < kBlocks; ++b) {
      out.Clear();
      // While processing runs only a block moves the selector.
      const double before = in.Get(kSelector);
      ASSERT_EQ(in.Process(block.get()), vst3::kResultOk);
      if (in.Get(kSelector) == before) continue;
      ++switchedBlocks;
      if (out.Find(kSelector) == nullptr) ++unreported;
    }
    done.store(true);
  });
  for (int i = 0; !done.load(); ++i) {
    ASSERT_EQ(in.Set(kSelector, (i % kPrograms) / 3.0), vst3::kResultOk);
  }
  audio.join();
  EXPECT_GT(switchedBlocks, 0);
  EXPECT_EQ(unreported, 0) << unreported << " of " << switchedBlocks
                           << " blocks switched without reporting it";
  EXPECT_EQ(in.SetProcessing(false), vst3::kResultOk);
}

// Program switches started on two threads at once: the host's UI thread
// choosing programs while processing is switched off and on, between blocks
// on the audio thread (allowed) or on a thread of its own. Nobody edits a
// control, so a switch only stores into a slot the values it loaded from
// it: every slot must still hold what the loaded state gave it.
TEST(ProgramStateHostStress, SwitchesFromTwoThreadsKeepEverySlot) {
  const struct {
    const char* name;
    bool onAudioThread;  // else on a thread of its own
  } cases[] = {{"processing switched between blocks on the audio thread", true},
               {"processing switched on a third thread", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    quarriontest::Instance in;
    ASSERT_TRUE(in.Start(kBlock));
    const std::vector<uint8_t> start = stateOf(in, 0.1, 0);
    testhost::MemoryStream load(start);
    ASSERT_EQ(in.component()->vtbl->setState(in.component(), load.get()), vst3::kResultOk);

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::atomic<bool> stop{false};
    std::atomic<int> failed{0};
    auto toggle = [&] {
      if (in.SetProcessing(false) != vst3::kResultOk) failed.fetch_add(1);
      if (in.SetProcessing(true) != vst3::kResultOk) failed.fetch_add(1);
    };
    std::thread audio([&] {
      testhost::ProcessBlock block(kBlock);
      while (!stop.load()) {
        if (in.Process(block.get()) != vst3::kResultOk) failed.fetch_add(1);
        if (c.onAudioThread) toggle();
      }
    });
    std::thread third([&] {
      while (!c.onAudioThread && !stop.load()) toggle();
    });
    long choices = 0;
    for (; std::chrono::steady_clock::now() < until; ++choices) {
      ASSERT_EQ(in.Set(kSelector, (choices % kPrograms) / 3.0), vst3::kResultOk);
    }
    stop.store(true);
    audio.join();
    third.join();
    EXPECT_EQ(failed.load(), 0);
    ASSERT_EQ(in.SetProcessing(false), vst3::kResultOk);

    testhost::MemoryStream s;
    ASSERT_EQ(in.component()->vtbl->getState(in.component(), s.get()), vst3::kResultOk);
    const std::optional<Picture> p = parse(s.Bytes());
    ASSERT_TRUE(p);
    int changed = 0;
    for (int prog = 0; prog < kPrograms; ++prog) {
      for (int k = 0; k < kControls; ++k) {
        changed += p->bank[prog][k] != 0.1 + (prog * kControls + k + 1) / 1000.0;
      }
    }
    EXPECT_EQ(changed, 0) << changed << " of " << kPrograms * kControls
                          << " slot values changed after " << choices << " choices";
    EXPECT_EQ(fault(*p, 0.1), "");
  }
}

// Saves on the host's UI thread while another thread of the host (not the
// audio thread) chooses programs, processing off: every save is one picture.
TEST(ProgramStateHostStress, SavesBesideSwitchesOfAnotherThreadAreOnePicture) {
  const struct {
    const char* name;
    bool started;  // processing was on once and is off now
  } cases[] = {{"processing never started", false}, {"processing stopped", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    quarriontest::Instance in;
    ASSERT_TRUE(in.Start(kBlock));
    if (!c.started) {
      // Start() switched processing on; an instance that never processed
      // switches on the caller's thread all the same once it is off.
      ASSERT_EQ(in.SetProcessing(false), vst3::kResultOk);
    } else {
      testhost::ProcessBlock block(kBlock);
      ASSERT_EQ(in.Process(block.get()), vst3::kResultOk);
      ASSERT_EQ(in.SetProcessing(false), vst3::kResultOk);
    }
    const std::vector<uint8_t> start = stateOf(in, 0.1, 0);
    testhost::MemoryStream s0(start);
    ASSERT_EQ(in.component()->vtbl->setState(in.component(), s0.get()), vst3::kResultOk);

    std::atomic<bool> stop{false};
    std::thread chooser([&] {
      for (long i = 1; !stop.load(); ++i) in.Set(kSelector, (i % kPrograms) / 3.0);
    });
    constexpr int kSaves = 20000;
    int torn = 0;
    std::string first;
    std::set<double> selected;
    for (int i = 0; i < kSaves; ++i) {
      testhost::MemoryStream s;
      ASSERT_EQ(in.component()->vtbl->getState(in.component(), s.get()), vst3::kResultOk);
      const std::optional<Picture> p = parse(s.Bytes());
      ASSERT_TRUE(p);
      selected.insert(p->selector);
      const std::string f = fault(*p, 0.1);
      if (!f.empty() && torn++ == 0) first = "save " + std::to_string(i) + ": " + f;
    }
    stop.store(true);
    chooser.join();
    EXPECT_EQ(torn, 0) << torn << " of " << kSaves << " saves torn, the first " << first;
    EXPECT_GT(selected.size(), 1u) << "the saves saw no switch";
  }
}

}  // namespace

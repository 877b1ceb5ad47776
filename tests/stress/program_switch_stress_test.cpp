// Program switches on the audio thread against state saves (and loads) on
// other threads. Every program's slot holds one value in all of its
// controls, so a saved block that caught a switch half way shows a program
// whose values differ.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "framework/state/io.h"
#include "framework/vst3/programs.h"
#include "plugins/bass/quarrion/processor.h"

namespace quarrion::bass {
namespace {

constexpr int kBlocks = 200000;

std::vector<uint8_t> uniformBlock(const double (&perProgram)[kProgramCount]) {
  std::vector<uint8_t> b(4 + 8 * kProgramCount * kControlCount);
  std::memcpy(b.data(), "PB01", 4);
  for (int p = 0; p < kProgramCount; ++p) {
    for (int c = 0; c < kControlCount; ++c) {
      tessel::state::PutLE(b.data() + 4 + 8 * (p * kControlCount + c), perProgram[p]);
    }
  }
  return b;
}

// The first program whose entries differ, or -1.
int tornProgram(const std::vector<uint8_t>& block) {
  for (int p = 0; p < kProgramCount; ++p) {
    const uint8_t* first = block.data() + 4 + 8 * p * kControlCount;
    for (int c = 1; c < kControlCount; ++c) {
      if (std::memcmp(first, first + 8 * c, 8) != 0) return p;
    }
  }
  return -1;
}

TEST(ProgramSwitchStress, SavedBlocksHoldEachProgramWhole) {
  auto proc = newProcessor();
  auto made = tessel::plugin::newFactoryPrograms(*proc, proc->GetParameters());
  ASSERT_TRUE(made.has_value());
  tessel::plugin::factoryPrograms& programs = **made;
  ASSERT_FALSE(proc->Initialize(48000, 256));

  {
    const std::vector<uint8_t> block = uniformBlock({0.1, 0.2, 0.3, 0.4});
    tessel::state::BytesReader r(block);
    ASSERT_FALSE(proc->LoadCustomState(r));
  }
  auto setControls = [&](double v) {
    for (tessel::param::Parameter* c : proc->Controls()) c->SetNormalized(v);
  };
  setControls(0.1);
  programs.setRunning(true);

  std::atomic<bool> done{false};
  std::atomic<int> torn{-1};

  // Audio thread: every block gives the current program a new value in all
  // controls, then switches (the controller's pending choice, or the host's
  // own automation of the selector).
  std::thread audio([&] {
    for (int g = 0; g < kBlocks; ++g) {
      setControls(static_cast<double>(g % 997 + 1) / 1000);
      if (g % 3 == 0) {
        programs.ApplyHostSelection(static_cast<double>(g % kProgramCount) / 3);
      } else {
        programs.applyPending({});
      }
    }
    done.store(true);
  });
  std::thread controller([&] {
    for (int i = 0; !done.load(); ++i) {
      EXPECT_FALSE(programs.selectFromController(static_cast<double>(i % kProgramCount) / 3));
    }
  });
  std::thread saver([&] {
    while (!done.load()) {
      tessel::state::BufferWriter w;
      ASSERT_FALSE(proc->SaveCustomState(w));
      ASSERT_EQ(w.Bytes().size(), 356u);
      if (int p = tornProgram(w.Bytes()); p >= 0) torn.store(p);
    }
  });
  std::thread loader([&] {
    for (int i = 0; !done.load(); ++i) {
      const double v = static_cast<double>(i % 50) / 50;
      const std::vector<uint8_t> block = uniformBlock({v, v / 2, v / 3, v / 4});
      tessel::state::BytesReader r(block);
      ASSERT_FALSE(proc->LoadCustomState(r));
      std::this_thread::yield();
    }
  });
  audio.join();
  controller.join();
  saver.join();
  loader.join();
  EXPECT_EQ(torn.load(), -1) << "a saved block held program " << torn.load() << " half switched";

  tessel::state::BufferWriter w;
  ASSERT_FALSE(proc->SaveCustomState(w));
  EXPECT_EQ(tornProgram(w.Bytes()), -1);
}

}  // namespace
}  // namespace quarrion::bass

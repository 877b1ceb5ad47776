/*
 * Checks the bass processor's factory programs on three levels: directly on the processor, through
 * the framework's program list, and through a whole component with its saved state. Program values
 * live in a bank of slots apart from the live controls; a switch stores the controls in the slot
 * being left and loads the slot being entered. The tests follow values through that exchange and
 * through the saved block, and watch the per-dial counters kept for the editor.
 */
#include "framework/vst3/programs.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#include "framework/param/registry.h"
#include "framework/vst3/component.h"
#include "internal/programbank/bank.h"
#include "plugins/bass/quarrion/processor.h"

namespace quarrion::bass {
namespace {

// The processor as an instance holds it: with the framework's program list
// (the selector, ID 11) built from it and bound at initialisation.
struct Instance {
  Instance() : p(newProcessor()) {
    auto made = tessel::plugin::newFactoryPrograms(*p, p->GetParameters());
    EXPECT_TRUE(made.has_value()) << made.error().Message();
    programs = *made;
    // An Error converts to true when it holds a failure, so EXPECT_FALSE here and below asserts
    // success.
    EXPECT_FALSE(p->Initialize(48000, 512));
  }
  double control(int id) const { return p->Controls()[id]->GetNormalized(); }
  double factory(int program, int id) const {
    // factoryValues is one flat table of plain values, program after program, while the tests
    // compare normalised ones.
    return p->Controls()[id]->Normalize(factoryValues[program * kControlCount + id]);
  }
  std::vector<uint64_t> counters() const {
    std::vector<uint64_t> c;
    for (int d = 0; d < kEditorDials; ++d) c.push_back(p->EditorWrites(d));
    return c;
  }
  std::vector<uint8_t> save() const {
    tessel::state::BufferWriter w;
    EXPECT_FALSE(p->SaveCustomState(w));
    return w.Take();
  }
  tessel::Error load(const std::vector<uint8_t>& bytes) {
    tessel::state::BytesReader r(bytes);
    return p->LoadCustomState(r);
  }

  std::unique_ptr<processor> p;
  std::shared_ptr<tessel::plugin::factoryPrograms> programs;
};

TEST(ProcessorPrograms, FactoryProgramList) {
  auto p = newProcessor();
  tessel::plugin::FactoryProgramList list = p->FactoryPrograms();
  EXPECT_EQ(list.ID, 0);
  EXPECT_EQ(list.Name, "Factory Programs");
  EXPECT_EQ(list.ParameterID, 11u);
  EXPECT_EQ(list.Names,
            (std::vector<std::string>{"Default", "Crossover Only", "Try this", "Mid only"}));
  EXPECT_EQ(list.DefaultIndex, 0);

  Instance in;
  const tessel::param::Parameter* selector = in.p->GetParameters()->Get(11);
  ASSERT_NE(selector, nullptr);
  EXPECT_EQ(in.p->ProgramBank().Selector(), selector);
  EXPECT_EQ(selector->Flags, 0x8009u);
  // Steps, not programs: four names give three steps, so program i sits at the normalised value i
  // / 3.
  EXPECT_EQ(selector->StepCount, 3);
}

TEST(ProcessorPrograms, FreshBlockHoldsTheFactoryValues) {
  Instance in;
  std::vector<uint8_t> block = in.save();
  // After the four tag bytes come 352 / 8 = 44 doubles, ordered by program and then by control.
  ASSERT_EQ(block.size(), 356u);
  EXPECT_EQ(std::memcmp(block.data(), "PB01", 4), 0);
  for (int prog = 0; prog < kProgramCount; ++prog) {
    for (int c = 0; c < kControlCount; ++c) {
      const size_t at = 4 + 8 * static_cast<size_t>(prog * kControlCount + c);
      EXPECT_EQ(tessel::state::GetLE<double>(block.data() + at), in.factory(prog, c))
          << prog << "/" << c;
    }
  }
  // The loop above takes its expected values from the factory table itself, so these fixed numbers
  // are what notices a change to the table or to the normalisation.
  EXPECT_NEAR(tessel::state::GetLE<double>(block.data() + 4), 0.353844, 1e-6);
  EXPECT_EQ(tessel::state::GetLE<double>(block.data() + 4 + 8 * 10), 1.0);
}

TEST(ProcessorPrograms, ApplyingAProgramLoadsItsValuesAndTellsTheEditor) {
  Instance in;
  in.p->ApplyFactoryProgram(1);
  for (int c = 0; c < kControlCount; ++c) EXPECT_EQ(in.control(c), in.factory(1, c)) << c;
  std::vector<uint64_t> want(kEditorDials, 0);
  want[kSplitFrequency] = 1;
  want[kThreshold] = 1;
  EXPECT_EQ(in.counters(), want);
}

TEST(ProcessorPrograms, EachProgramKeepsItsEditedValues) {
  Instance in;
  in.p->Controls()[kSplitFrequency]->SetNormalized(0.5);
  // Leaving program 0 stores its edited 0.5 in slot 0. The control not edited in each program is
  // checked as well, so an edit that leaked into the other slot would show.
  ASSERT_FALSE(in.programs->selectFromController(2.0 / 3));
  EXPECT_EQ(in.control(kSplitFrequency), in.factory(2, kSplitFrequency));
  EXPECT_EQ(in.programs->parameter().GetPlain(), 2);
  in.p->Controls()[kThreshold]->SetNormalized(0.25);

  ASSERT_FALSE(in.programs->selectFromController(0));
  EXPECT_EQ(in.control(kSplitFrequency), 0.5);
  EXPECT_EQ(in.control(kThreshold), in.factory(0, kThreshold));
  ASSERT_FALSE(in.programs->selectFromController(2.0 / 3));
  EXPECT_EQ(in.control(kThreshold), 0.25);
  EXPECT_EQ(in.control(kSplitFrequency), in.factory(2, kSplitFrequency));
}

TEST(ProcessorPrograms, LoadedBlockReplacesTheSlotsAndTellsTheEditor) {
  Instance in;
  std::vector<uint8_t> block = in.save();
  // Changes the ratio of program 2 in the block only. The live ratio then moves to 0.75 without a
  // switch, so the equal save below shows that saving writes the slots and not the live controls.
  tessel::state::PutLE(block.data() + 4 + 8 * (2 * kControlCount + kRatio), 0.125);
  in.p->Controls()[kRatio]->SetNormalized(0.75);
  ASSERT_FALSE(in.load(block));
  EXPECT_EQ(in.save(), block);
  EXPECT_EQ(in.control(kRatio), 0.75);  // the controls come from the parameter section
  EXPECT_EQ(in.p->EditorWrites(kSplitFrequency), 1u);
  EXPECT_EQ(in.p->EditorWrites(kThreshold), 1u);
  // The switch stores the live 0.75 in slot 0, which the load had set to the block's value, and
  // takes 0.125 from slot 2.
  in.p->ApplyFactoryProgram(2);
  EXPECT_EQ(in.control(kRatio), 0.125);
  EXPECT_EQ(in.p->ProgramBank().Value(0, kRatio), 0.75);
}

TEST(ProcessorPrograms, RefusedBlockChangesNothing) {
  Instance in;
  const std::vector<uint8_t> before = in.save();
  std::vector<uint8_t> nan = before;
  // Offset 12 = 4 + 8 is the second double. Tag and length stay right, so only the NaN can cause
  // the refusal.
  tessel::state::PutLE(nan.data() + 12, std::numeric_limits<double>::quiet_NaN());
  for (const auto& bad : {std::vector<uint8_t>(before.begin(), before.end() - 1),
                          std::vector<uint8_t>(357, 0), nan}) {
    tessel::Error err = in.load(bad);
    EXPECT_EQ(err.Message(), "invalid program bank state");
    EXPECT_TRUE(Is(err, programbank::ErrInvalidState()));
  }
  EXPECT_EQ(in.save(), before);
  EXPECT_EQ(in.counters(), std::vector<uint64_t>(kEditorDials, 0));

  // An empty block is accepted and leaves the slots.
  EXPECT_FALSE(in.load({}));
  EXPECT_EQ(in.save(), before);
}

// The counters as the framework's paths move them: one step of dials 0 and
// 4 per program switch and per loaded state, none for a refused state.
TEST(ProcessorPrograms, EditorCountersThroughTheComponent) {
  auto owned = newProcessor();
  processor* p = owned.get();
  // The component takes ownership; p remains as a plain pointer for reading the counters and is
  // valid only while the component lives.
  tessel::plugin::componentImpl component(std::move(owned));
  auto made = tessel::plugin::newFactoryPrograms(*p, p->GetParameters());
  ASSERT_TRUE(made.has_value());
  component.setPrograms(*made);
  ASSERT_FALSE(component.Initialize(nullptr));
  auto counters = [p](std::uint64_t split, std::uint64_t threshold) {
    std::vector<uint64_t> want(kEditorDials, 0);
    want[kSplitFrequency] = split;
    want[kThreshold] = threshold;
    std::vector<uint64_t> got;
    for (int d = 0; d < kEditorDials; ++d) got.push_back(p->EditorWrites(d));
    return got == want;
  };

  ASSERT_FALSE(component.SetParamNormalized(kProgramSelectorID, 1.0 / 3));
  EXPECT_TRUE(counters(1, 1));
  // Selecting the program that is already active does not count as a switch.
  ASSERT_FALSE(component.SetParamNormalized(kProgramSelectorID, 1.0 / 3));
  EXPECT_TRUE(counters(1, 1));

  auto saved = component.GetState();
  ASSERT_TRUE(saved.has_value());
  ASSERT_FALSE(component.SetState(*saved));
  EXPECT_TRUE(counters(2, 2));

  std::vector<uint8_t> bad = *saved;
  // The program bank's 356 bytes end the component state, so this lands on the first tag byte, the
  // 'P' of PB01.
  bad[bad.size() - 356] = 'Q';
  EXPECT_EQ(component.SetState(bad).Message(),
            "set component state: load custom state: invalid program bank state");
  EXPECT_TRUE(counters(2, 2));
}

}  // namespace
}  // namespace quarrion::bass

/*
 * Tests the program list with providers that record which programs they were told to apply, and an
 * otherwise empty registry. Audio blocks are simulated on the test's own thread: applyPending
 * stands for the start of a block, and ApplyHostSelection for a host change reaching its position.
 * The tests check the recorded order together with the selection word, the deferred word and the
 * switch counter, so a choice that is lost, repeated or left behind shows up. With four programs,
 * index i has the normalized value i / 3, and both words store i + 1.
 */
#include "framework/vst3/programs.h"

#include <gtest/gtest.h>

#include <limits>

#include "framework/param/builder.h"
#include "framework/param/errors.h"
#include "framework/param/registry.h"

namespace tessel::plugin {
namespace {

using process::ParameterChange;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// List ID 0 and selector ID 11. They differ, so a test can tell which of the two was passed on.
FactoryProgramList fourPrograms() {
  return {0, "Factory Programs", 11, {"Default", "Crossover Only", "Try this", "Mid only"}, 0};
}

// A provider with a fixed list.
struct fixedProvider : FactoryProgramProvider {
  FactoryProgramList FactoryPrograms() override { return list; }
  void ApplyFactoryProgram(int32_t index) override { applied.push_back(index); }
  FactoryProgramList list = fourPrograms();
  // Every apply call in order, repeats included, so the tests can show that a program was not
  // applied twice.
  std::vector<int32_t> applied;
};

// A provider whose names can change.
struct renamingProvider : ProgramListChangeProcessor {
  FactoryProgramList FactoryPrograms() override { return list; }
  void ApplyFactoryProgram(int32_t index) override { applied.push_back(index); }
  void SetProgramListChangeNotifier(std::function<void()> f) override { notify = std::move(f); }
  FactoryProgramList list = fourPrograms();
  std::vector<int32_t> applied;
  // The notifier installed by watchNames; a test calls it to play the plug-in announcing new
  // names.
  std::function<void()> notify;
};

// The members are destroyed in reverse order, so programs releases its reference before the
// provider it refers to goes away. The constructor uses EXPECT because ASSERT returns from the
// function, which a constructor doesn't allow.
struct Fixture {
  Fixture() {
    auto made = newFactoryPrograms(provider, &registry);
    EXPECT_TRUE(made.has_value()) << made.error().Message();
    programs = *made;
  }
  // Plays the start of a block only. Host selections among the changes are looked at but not
  // applied; a test calls ApplyHostSelection for that.
  void block(std::vector<ParameterChange> changes) { programs->applyPending(changes); }

  param::Registry registry;
  fixedProvider provider;
  std::shared_ptr<factoryPrograms> programs;
};

TEST(FactoryPrograms, SelectorIsAProgramChangeListOverTheNames) {
  Fixture f;
  param::Parameter* p = f.registry.Get(11);
  ASSERT_EQ(p, &f.programs->parameter());
  EXPECT_EQ(p->Name, "Program");
  EXPECT_EQ(p->ShortName, "Program");
  EXPECT_EQ(p->StepCount, 3);
  EXPECT_EQ(p->Min, 0);
  EXPECT_EQ(p->Max, 3);
  EXPECT_EQ(p->DefaultValue, 0);
  EXPECT_EQ(p->Flags, 0x8009u);
  // 2/3 of the range 0..3 is plain value 2, the third name.
  EXPECT_EQ(p->FormatValue(2.0 / 3), "Try this");
  // Parsing ignores case and returns a normalized value: the last program is plain 3, hence 1.0.
  EXPECT_EQ(p->ParseValue("mid ONLY").value(), 1.0);
  EXPECT_EQ(f.programs->count(), 4);
  EXPECT_EQ(f.programs->list().Name, "Factory Programs");
  EXPECT_EQ(f.programs->ProgramParameterID(), 11u);
  EXPECT_EQ(f.programs->currentName(1), std::make_pair(std::string("Crossover Only"), true));
  EXPECT_FALSE(f.programs->currentName(4).second);
  EXPECT_FALSE(f.programs->currentName(-1).second);
}

TEST(FactoryPrograms, DefaultIndexSetsTheSelectorsDefault) {
  param::Registry registry;
  fixedProvider provider;
  provider.list.DefaultIndex = 2;
  auto programs = newFactoryPrograms(provider, &registry);
  ASSERT_TRUE(programs.has_value());
  EXPECT_EQ((*programs)->parameter().DefaultValue, 2.0 / 3);
  EXPECT_EQ((*programs)->parameter().GetPlain(), 2);
  // Creation only sets the selector to the default; the provider isn't asked to apply that
  // program.
  EXPECT_TRUE(provider.applied.empty());
}

TEST(FactoryPrograms, UnusableListsAbortTheCreation) {
  const struct {
    const char* name;
    void (*edit)(FactoryProgramList&);
    const char* text;
  } cases[] = {
      {"negative ID", [](FactoryProgramList& l) { l.ID = -1; },
       "invalid factory program list: invalid argument"},
      {"empty name", [](FactoryProgramList& l) { l.Name.clear(); },
       "invalid factory program list: invalid argument"},
      {"no programs", [](FactoryProgramList& l) { l.Names.clear(); },
       "invalid factory program list: invalid argument"},
      {"default past the end", [](FactoryProgramList& l) { l.DefaultIndex = 4; },
       "invalid factory program list: invalid argument"},
      {"negative default", [](FactoryProgramList& l) { l.DefaultIndex = -1; },
       "invalid factory program list: invalid argument"},
      {"empty program name", [](FactoryProgramList& l) { l.Names[2].clear(); },
       "empty name for factory program 2: invalid argument"},
  };
  // Each case starts from a fresh registry and a valid list with one thing changed, so the failure
  // can only come from that change.
  for (const auto& c : cases) {
    param::Registry registry;
    fixedProvider provider;
    c.edit(provider.list);
    auto programs = newFactoryPrograms(provider, &registry);
    ASSERT_FALSE(programs.has_value()) << c.name;
    EXPECT_EQ(programs.error().Message(), c.text) << c.name;
    EXPECT_TRUE(Is(programs.error(), ErrInvalidArgument())) << c.name;
    // The selector is added as the last step that can fail, so a rejected list leaves nothing
    // registered.
    EXPECT_EQ(registry.Count(), 0) << c.name;
  }

  fixedProvider provider;
  // A null registry is caught by the same condition as a bad list and therefore gives the same
  // text.
  auto noRegistry = newFactoryPrograms(provider, nullptr);
  ASSERT_FALSE(noRegistry.has_value());
  EXPECT_EQ(noRegistry.error().Message(), "invalid factory program list: invalid argument");
}

TEST(FactoryPrograms, SelectorIDMustBeFree) {
  param::Registry registry;
  // Add returns an Error that is true on failure, so ASSERT_FALSE means the ID is now taken.
  ASSERT_FALSE(registry.Add(param::New(11, "Gain").TryBuild().param));
  fixedProvider provider;
  auto programs = newFactoryPrograms(provider, &registry);
  ASSERT_FALSE(programs.has_value());
  EXPECT_TRUE(programs.error().Message().starts_with("register factory program parameter: "))
      << programs.error().Message();
  // The wrapped message keeps the registry's own error as its cause, which callers can still test
  // for.
  EXPECT_TRUE(Is(programs.error(), param::ErrDuplicateID()));
}

TEST(FactoryPrograms, SingleProgramListSelectsItForEveryValue) {
  param::Registry registry;
  fixedProvider provider;
  // DefaultIndex stays 0, which is still inside a list of one.
  provider.list.Names = {"Only"};
  auto programs = newFactoryPrograms(provider, &registry);
  ASSERT_TRUE(programs.has_value());
  EXPECT_EQ((*programs)->parameter().StepCount, 0);
  EXPECT_EQ((*programs)->parameter().Min, 0);
  EXPECT_EQ((*programs)->parameter().Max, 0);
  // The range is 0..0, so values inside and outside 0..1 all clamp to program 0. None may be
  // refused, since all are finite.
  for (double v : {0.0, 0.4, 1.0, -3.0, 7.0}) {
    EXPECT_EQ((*programs)->index(v), std::make_pair(0, true)) << v;
  }
}

TEST(FactoryPrograms, IndexRoundsToTheNearestProgramAndRejectsNonFiniteValues) {
  Fixture f;
  // 0.5 lies at 1.5 on the range 0..3 and must give 2, while 0.49 lies at 1.47 and gives 1.
  // Truncation in index() alone would give 1 for both, so the rounding has to come from
  // Denormalize. Finite values outside 0..1 clamp to the first or last program; NaN and infinities
  // are refused.
  const struct {
    double normalized;
    int32_t index;
    bool ok;
  } cases[] = {
      {0, 0, true},  {1.0 / 3, 1, true}, {0.5, 2, true},   {0.49, 1, true},  {1, 3, true},
      {-2, 0, true}, {9, 3, true},       {kNaN, 0, false}, {kInf, 0, false}, {-kInf, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(f.programs->index(c.normalized), std::make_pair(c.index, c.ok)) << c.normalized;
  }
}

TEST(FactoryPrograms, NamesAreCopiedAtCreation) {
  Fixture f;
  // Edits the provider's list after creation. The instance must go on showing its own copy in all
  // three places that give a name.
  f.provider.list.Names[0] = "Changed";
  EXPECT_EQ(f.programs->currentName(0).first, "Default");
  EXPECT_EQ(f.programs->list().Names[0], "Default");
  EXPECT_EQ(f.programs->parameter().FormatValue(0), "Default");
}

TEST(FactoryPrograms, ControllerSelectionAppliesAtOnceWhileNotProcessing) {
  Fixture f;
  // The returned Error is false on success. The running bit is clear, so the switch happens inside
  // this call.
  ASSERT_FALSE(f.programs->selectFromController(2.0 / 3));
  EXPECT_EQ(f.provider.applied, std::vector<int32_t>{2});
  EXPECT_EQ(f.programs->parameter().GetPlain(), 2);
  ASSERT_FALSE(f.programs->selectFromController(2.0 / 3));  // already current
  EXPECT_EQ(f.provider.applied, std::vector<int32_t>{2});

  EXPECT_TRUE(Is(f.programs->selectFromController(kNaN), ErrInvalidArgument()));
  EXPECT_TRUE(Is(f.programs->selectFromController(-kInf), ErrInvalidArgument()));
  EXPECT_EQ(f.provider.applied, std::vector<int32_t>{2});
  // Neither the direct switches nor the refused values leave anything in the word.
  EXPECT_EQ(f.programs->selectionWord(), 0u);
}

TEST(FactoryPrograms, ControllerSelectionWaitsForTheNextBlockWhileProcessing) {
  Fixture f;
  f.programs->setRunning(true);
  ASSERT_FALSE(f.programs->selectFromController(2.0 / 3));
  EXPECT_TRUE(f.provider.applied.empty());
  // Program 2 is stored as 3, beside the running bit.
  EXPECT_EQ(f.programs->selectionWord(), programsRunning | 3);
  ASSERT_FALSE(f.programs->selectFromController(1.0 / 3));  // replaces program 2
  // Program 1 is stored as 2. There is room for one choice, so program 2 is never applied.
  EXPECT_EQ(f.programs->selectionWord(), programsRunning | 2);

  f.block({{4, 0.5, 0}});  // another parameter's change does not matter
  EXPECT_EQ(f.provider.applied, std::vector<int32_t>{1});
  EXPECT_EQ(f.programs->parameter().GetPlain(), 1);
  // Taking the choice clears the pending bits but leaves the running bit, so the next controller
  // choice still waits for a block.
  EXPECT_EQ(f.programs->selectionWord(), programsRunning);
  f.block({});
  EXPECT_EQ(f.provider.applied, std::vector<int32_t>{1});
}

TEST(FactoryPrograms, BlockSelectingThePendingProgramDropsThePendingSelection) {
  Fixture f;
  f.programs->setRunning(true);
  ASSERT_FALSE(f.programs->selectFromController(2.0 / 3));
  // The NaN change names no program and is skipped; the next one names the pending program 2, so
  // the pending choice is dropped and nothing is applied yet.
  f.block({{11, kNaN, 0}, {11, 2.0 / 3, 5}});
  EXPECT_TRUE(f.provider.applied.empty());
  EXPECT_EQ(f.programs->selectionWord(), programsRunning);
  // The host's change applies it at its position in the block, once.
  f.programs->ApplyHostSelection(2.0 / 3);
  // The selector already stands at program 2, so the repeat does nothing.
  f.programs->ApplyHostSelection(2.0 / 3);
  EXPECT_EQ(f.provider.applied, std::vector<int32_t>{2});
}

TEST(FactoryPrograms, BlockSelectingAnotherProgramKeepsThePendingSelection) {
  Fixture f;
  f.programs->setRunning(true);
  ASSERT_FALSE(f.programs->selectFromController(2.0 / 3));
  // 1.0 selects program 3, stored form 4, which differs from the pending 3. The controller's
  // choice therefore stays in the word.
  f.block({{11, 1.0, 3}});
  // Applied as the host's change in the same block, so program 3 comes before the controller's
  // program 2.
  f.programs->ApplyHostSelection(1.0);
  EXPECT_EQ(f.provider.applied, std::vector<int32_t>{3});
  EXPECT_EQ(f.programs->selectionWord(), programsRunning | 3);
  f.block({});  // a later block without a host selection applies it
  EXPECT_EQ(f.provider.applied, (std::vector<int32_t>{3, 2}));
  EXPECT_EQ(f.programs->selectionWord(), programsRunning);
}

TEST(FactoryPrograms, WhatIsLeftWhenProcessingStopsIsAppliedOnTheStoppingThread) {
  Fixture f;
  f.programs->setRunning(true);
  ASSERT_FALSE(f.programs->selectFromController(1.0));
  f.programs->setRunning(false);
  // Program 3 + 1 without the running bit: stopping keeps the choice and doesn't apply it by
  // itself.
  EXPECT_EQ(f.programs->selectionWord(), 4u);
  EXPECT_TRUE(f.programs->applyLeftOver());
  EXPECT_EQ(f.provider.applied, std::vector<int32_t>{3});
  EXPECT_EQ(f.programs->selectionWord(), 0u);
  // Both words are empty now, so a second call has nothing to switch.
  EXPECT_FALSE(f.programs->applyLeftOver());

  // A host selection held off by a state call, then a controller's choice.
  f.programs->setRunning(true);
  {
    factoryPrograms::switchHold hold(*f.programs);
    EXPECT_FALSE(f.programs->ApplyHostSelection(1.0 / 3));
    // Returns under the hold because the running bit is set and the choice only goes into the
    // word. With processing off, the call would wait for a hold that this same thread has to
    // release.
    ASSERT_FALSE(f.programs->selectFromController(2.0 / 3));
  }
  f.programs->setRunning(false);
  EXPECT_TRUE(f.programs->applyLeftOver());
  // After the earlier 3, the deferred host selection 1 comes first and the controller's 2 last, so
  // 2 remains current.
  EXPECT_EQ(f.provider.applied, (std::vector<int32_t>{3, 1, 2}));
  EXPECT_EQ(f.programs->deferredWord(), 0u);
  EXPECT_EQ(f.programs->selectionWord(), 0u);

  // Stopped, a controller selection applies at once.
  ASSERT_FALSE(f.programs->selectFromController(0));
  EXPECT_EQ(f.provider.applied, (std::vector<int32_t>{3, 1, 2, 0}));
}

TEST(FactoryPrograms, StateLoadDropsThePendingSelectionAndKeepsTheRunningBit) {
  // Covers a load while stopped and one while processing; the pending choice goes in both cases
  // and only the running bit may differ.
  for (bool running : {false, true}) {
    Fixture f;
    f.programs->setRunning(true);
    ASSERT_FALSE(f.programs->selectFromController(1.0));
    f.programs->setRunning(running);
    programsStateLoaded(*f.programs);
    EXPECT_EQ(f.programs->selectionWord(), running ? programsRunning : 0u) << running;
    // If the load had left the choice in the word, this block would apply program 3.
    f.block({});
    EXPECT_TRUE(f.provider.applied.empty()) << running;
  }
}

TEST(FactoryPrograms, SwitchesWhileAStateCallHoldsThemOffWaitForALaterBlock) {
  Fixture f;
  f.programs->setRunning(true);
  // No switch is under way here, so the count is even. A finished switch adds two, one at its
  // start and one at its end.
  const uint64_t idle = f.programs->switchCount();
  EXPECT_TRUE(f.programs->ApplyHostSelection(1.0 / 3));
  EXPECT_EQ(f.programs->switchCount(), idle + 2);  // even again once done

  {
    factoryPrograms::switchHold hold(*f.programs);
    // The host's selection and the controller's choice are left for later.
    EXPECT_FALSE(f.programs->ApplyHostSelection(2.0 / 3));
    ASSERT_FALSE(f.programs->selectFromController(1.0));
    // applyPending returns at once under a hold, so neither word is emptied by this block.
    f.block({});
    EXPECT_EQ(f.provider.applied, std::vector<int32_t>{1});
    // The host's program 2 is stored as 3 and the controller's program 3 as 4, in separate words,
    // so neither overwrites the other.
    EXPECT_EQ(f.programs->deferredWord(), 3u);
    EXPECT_EQ(f.programs->selectionWord(), programsRunning | 4);
    // The refused switch left the counter even. A save that compares counts must not take it for a
    // switch still being written.
    EXPECT_EQ(f.programs->switchCount() % 2, 0u);
  }
  // The next block applies both before its first sample, the host's first.
  EXPECT_TRUE(f.programs->applyPending({}));
  // The host's 2 and then the controller's 3 follow the earlier 1, both in a single applyPending
  // call.
  EXPECT_EQ(f.provider.applied, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(f.programs->deferredWord(), 0u);
  EXPECT_EQ(f.programs->selectionWord(), programsRunning);

  // A block that selects a program itself supersedes the deferred one.
  {
    factoryPrograms::switchHold hold(*f.programs);
    // Program 3 is current, so program 0 is a real switch and is deferred as 1.
    EXPECT_FALSE(f.programs->ApplyHostSelection(0));
  }
  // The block selects program 1, so the deferred program 0 is dropped. The result is false because
  // applyPending leaves the block's own change to ApplyHostSelection, which isn't called here.
  EXPECT_FALSE(f.programs->applyPending(std::vector<ParameterChange>{{11, 1.0 / 3, 8}}));
  EXPECT_EQ(f.programs->deferredWord(), 0u);
  EXPECT_EQ(f.provider.applied, (std::vector<int32_t>{1, 2, 3}));

  // A load drops what it held off: the loaded selector names the program.
  {
    factoryPrograms::switchHold hold(*f.programs);
    EXPECT_FALSE(f.programs->ApplyHostSelection(0));
    ASSERT_FALSE(f.programs->selectFromController(1.0 / 3));
    // Dropped while the hold still lasts, so no block can take either choice between the load and
    // the drop.
    f.programs->dropPending();
  }
  EXPECT_FALSE(f.programs->applyPending({}));
  EXPECT_EQ(f.provider.applied, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(f.programs->selectionWord(), programsRunning);
}

struct Renaming {
  Renaming() {
    auto made = newFactoryPrograms(provider, &registry);
    EXPECT_TRUE(made.has_value());
    programs = *made;
    // The callback captures this fixture, and the notifier points at its programs, so the fixture
    // has to stay in place while notify may be called.
    watchNames(*programs, provider, [this](int32_t id) { changed.push_back(id); });
  }
  param::Registry registry;
  renamingProvider provider;
  std::shared_ptr<factoryPrograms> programs;
  std::vector<int32_t> changed;
};

TEST(FactoryPrograms, RefreshPublishesNewNamesAndTellsTheHost) {
  Renaming r;
  ASSERT_TRUE(r.provider.notify);
  r.provider.notify();  // unchanged names: nothing
  EXPECT_TRUE(r.changed.empty());

  r.provider.list.Names[1] = "Loud";
  r.provider.notify();
  // The value is the list ID 0, not the index of the renamed program, which is 1.
  EXPECT_EQ(r.changed, std::vector<int32_t>{0});
  EXPECT_EQ(r.programs->currentName(1).first, "Loud");
  const param::Parameter& p = r.programs->parameter();
  EXPECT_EQ(p.FormatValue(1.0 / 3), "Loud");
  // Plain values truncate here: 1.9 names program 1, -0.5 names program 0, and 4 is past the end.
  EXPECT_EQ(p.FormatPlain(1.9), "Loud");
  EXPECT_EQ(p.FormatPlain(4), "Unknown");
  EXPECT_EQ(p.FormatPlain(-0.5), "Default");
  EXPECT_EQ(p.ParsePlain("lOUD").value(), 1);
  // The old name is no longer accepted once the new ones are published, because the parser reads
  // the same snapshot as the formatter.
  auto old = p.ParsePlain("Crossover Only");
  ASSERT_FALSE(old.has_value());
  EXPECT_EQ(old.error().Message(), "unknown option: Crossover Only");
  EXPECT_TRUE(Is(old.error(), param::ErrUnknownOption()));
  EXPECT_FALSE(p.ParsePlain(" Loud").has_value());  // compared untrimmed
  // The list as accepted keeps its names.
  EXPECT_EQ(r.programs->list().Names[1], "Crossover Only");

  // Compared with the names last published. Against the accepted list, which still says "Crossover
  // Only", this call would report a change again.
  r.provider.notify();  // the same again: nothing
  EXPECT_EQ(r.changed.size(), 1u);
}

TEST(FactoryPrograms, RefreshIgnoresIncompatibleLists) {
  const struct {
    const char* name;
    void (*edit)(FactoryProgramList&);
  } cases[] = {
      {"other list ID", [](FactoryProgramList& l) { l.ID = 1; }},
      {"other selector", [](FactoryProgramList& l) { l.ParameterID = 12; }},
      {"fewer programs", [](FactoryProgramList& l) { l.Names.pop_back(); }},
      {"more programs", [](FactoryProgramList& l) { l.Names.push_back("Extra"); }},
      {"empty name", [](FactoryProgramList& l) { l.Names[3].clear(); }},
  };
  for (const auto& c : cases) {
    Renaming r;
    // Every case also renames program 0. Without that, a list with only another ID would be
    // ignored as unchanged, and the test wouldn't show that the mismatch itself is refused.
    r.provider.list.Names[0] = "Renamed";
    c.edit(r.provider.list);
    r.provider.notify();
    EXPECT_TRUE(r.changed.empty()) << c.name;
    // The whole list is refused, so even the valid new name of program 0 is not taken over.
    EXPECT_EQ(r.programs->currentName(0).first, "Default") << c.name;
  }
}

TEST(FactoryPrograms, StateLoadRefreshesTheNames) {
  Renaming r;
  r.provider.list.Names[2] = "After load";
  // The notifier isn't called here; the load re-reads the names through the same refresh and so
  // reports the list ID once.
  programsStateLoaded(*r.programs);
  EXPECT_EQ(r.changed, std::vector<int32_t>{0});
  EXPECT_EQ(r.programs->currentName(2).first, "After load");
}

TEST(FactoryPrograms, FixedNamesKeepTheChoiceTextConversion) {
  Fixture f;
  const param::Parameter& p = f.programs->parameter();
  EXPECT_EQ(p.FormatPlain(3), "Mid only");
  // Provider names can't change here, so no formatter was installed; the choice parameter's own
  // conversion also gives "Unknown" for a value past the end.
  EXPECT_EQ(p.FormatPlain(9), "Unknown");
  EXPECT_FALSE(p.ParsePlain("Loud").has_value());
  f.programs->refresh();  // no refresh installed: nothing happens
  EXPECT_EQ(f.programs->currentName(3).first, "Mid only");
}

}  // namespace
}  // namespace tessel::plugin

// The factory programs as a host meets them through the built module: the
// program-selector parameter, the IUnitInfo program list, program changes
// from the controller and from automation, the per-program values and the
// program bank inside the component state.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/component_handler.h"
#include "support/memory_stream.h"
#include "support/module.h"
#include "support/parameter_changes.h"
#include "support/process_block.h"
#include "support/ref.h"
#include "support/text.h"
#include "vst3/component.h"
#include "vst3/controller.h"
#include "vst3/factory.h"
#include "vst3/processor.h"
#include "vst3/unit.h"

namespace testhost {
namespace {

using vst3::kInvalidArgument;
using vst3::kNotImplemented;
using vst3::kResultFalse;
using vst3::kResultOk;

constexpr vst3::ParamID kSelector = 11;
constexpr int kControls = 11;
constexpr int kPrograms = 4;
constexpr int kBlock = 64;

// Plain values of the four factory programs, in control order.
constexpr double kFactory[kPrograms][kControls] = {
    {70, 3, 50, 50, -20, 6, 50, 50, 50, 0, 3},
    {1000, 1, 0, 0, 0, 1, 50, 50, 0, 0, 0},
    {100, 3, 30, 0, -10, 2, 100, 200, 50, 0, 3},
    {80, 4, 60, 5, -15, 4, 60, 300, 70, 5, 1},
};

// Loaded once and never unloaded: the module keeps its instance table at
// exit on purpose, and unloading it would turn that into a reported leak.
const Module& module() {
  static const Module* m = [] {
    auto loaded = Module::Load(BuiltModulePath());
    if (!loaded) {
      ADD_FAILURE() << loaded.error();
      std::abort();
    }
    return new Module(std::move(*loaded));
  }();
  return *m;
}

// One instance, initialised, with the stereo setup and a component handler.
class Instance {
 public:
  Instance() {
    Ref<vst3::IPluginFactory> factory = module().Factory();
    vst3::PClassInfo info{};
    EXPECT_EQ(factory->vtbl->getClassInfo(factory.get(), 0, &info), kResultOk);
    void* obj = nullptr;
    EXPECT_EQ(factory->vtbl->createInstance(
                  factory.get(), reinterpret_cast<const char*>(info.cid.data()),
                  reinterpret_cast<const char*>(vst3::IComponent::iid.data()), &obj),
              kResultOk);
    component = Ref<vst3::IComponent>::Adopt(static_cast<vst3::IComponent*>(obj));
    processor = Query<vst3::IAudioProcessor>(component.get());
    controller = Query<vst3::IEditController>(component.get());
    EXPECT_EQ(component->vtbl->initialize(component.get(), nullptr), kResultOk);
    EXPECT_EQ(controller->vtbl->setComponentHandler(controller.get(), handler.get()), kResultOk);
    vst3::ProcessSetup setup = MakeSetup(44100, kBlock);
    EXPECT_EQ(processor->vtbl->setupProcessing(processor.get(), &setup), kResultOk);
  }
  ~Instance() {
    if (processing) SetProcessing(false);
    if (active) component->vtbl->setActive(component.get(), 0);
    controller->vtbl->setComponentHandler(controller.get(), nullptr);
    component->vtbl->terminate(component.get());
  }

  void StartProcessing() {
    ASSERT_EQ(component->vtbl->setActive(component.get(), 1), kResultOk);
    active = true;
    SetProcessing(true);
  }
  void SetProcessing(bool on) {
    ASSERT_EQ(processor->vtbl->setProcessing(processor.get(), on ? 1 : 0), kResultOk);
    processing = on;
  }
  // One block of silence with the given parameter points.
  void Process(const std::vector<ParamPoint>& points = {}) {
    ParameterChanges changes(points);
    ProcessBlock block(kBlock);
    block.SetInputChanges(changes.get());
    ASSERT_EQ(processor->vtbl->process(processor.get(), block.get()), kResultOk);
  }

  vst3::tresult Set(vst3::ParamID id, double v) {
    return controller->vtbl->setParamNormalized(controller.get(), id, v);
  }
  double Get(vst3::ParamID id) const {
    return controller->vtbl->getParamNormalized(controller.get(), id);
  }
  double Normalized(vst3::ParamID id, double plain) const {
    return controller->vtbl->plainParamToNormalized(controller.get(), id, plain);
  }
  // The eleven controls' normalized values.
  std::array<double, kControls> Controls() const {
    std::array<double, kControls> v{};
    for (int c = 0; c < kControls; ++c) v[c] = Get(static_cast<vst3::ParamID>(c));
    return v;
  }
  std::array<double, kControls> Factory(int program) const {
    std::array<double, kControls> v{};
    for (int c = 0; c < kControls; ++c) {
      v[c] = Normalized(static_cast<vst3::ParamID>(c), kFactory[program][c]);
    }
    return v;
  }
  // The program the selector names.
  double Program() const {
    return controller->vtbl->normalizedParamToPlain(controller.get(), kSelector, Get(kSelector));
  }

  std::vector<uint8_t> GetState() {
    MemoryStream s;
    EXPECT_EQ(component->vtbl->getState(component.get(), s.get()), kResultOk);
    return s.Bytes();
  }
  vst3::tresult SetState(const std::vector<uint8_t>& bytes) {
    MemoryStream s(bytes);
    return component->vtbl->setState(component.get(), s.get());
  }

  ComponentHandler handler;
  Ref<vst3::IComponent> component;
  Ref<vst3::IAudioProcessor> processor;
  Ref<vst3::IEditController> controller;
  bool active = false;
  bool processing = false;
};

TEST(FactoryProgramsHost, ProgramListThroughUnitInfo) {
  Instance in;
  const uint32_t refs = RefCountOf(in.component.get());
  Ref<vst3::IUnitInfo> units = Query<vst3::IUnitInfo>(in.component.get());
  ASSERT_TRUE(units);
  EXPECT_EQ(RefCountOf(in.component.get()), refs + 1);  // one shared count
  vst3::IUnitInfo* u = units.get();
  const vst3::IUnitInfoVtbl& t = *u->vtbl;

  // The root with the program list, then the parameter groups under it.
  EXPECT_EQ(t.getUnitCount(u), 5);
  vst3::UnitInfo unit{};
  ASSERT_EQ(t.getUnitInfo(u, 0, &unit), kResultOk);
  EXPECT_EQ(unit.id, vst3::kRootUnitId);
  EXPECT_EQ(unit.parentUnitId, vst3::kNoParentUnitId);
  EXPECT_EQ(Utf8(unit.name), "Factory Programs");
  EXPECT_EQ(unit.programListId, 0);
  EXPECT_EQ(t.getUnitInfo(u, 5, &unit), kInvalidArgument);
  EXPECT_EQ(t.getUnitInfo(u, -1, &unit), kInvalidArgument);
  EXPECT_EQ(t.getUnitInfo(u, 0, nullptr), kInvalidArgument);

  EXPECT_EQ(t.getProgramListCount(u), 1);
  vst3::ProgramListInfo list{};
  ASSERT_EQ(t.getProgramListInfo(u, 0, &list), kResultOk);
  EXPECT_EQ(list.id, 0);
  EXPECT_EQ(list.programCount, 4);
  EXPECT_EQ(Utf8(list.name), "Factory Programs");
  EXPECT_EQ(t.getProgramListInfo(u, 1, &list), kInvalidArgument);
  EXPECT_EQ(t.getProgramListInfo(u, 0, nullptr), kInvalidArgument);

  const char* names[] = {"Default", "Crossover Only", "Try this", "Mid only"};
  for (int i = 0; i < kPrograms; ++i) {
    vst3::String128 name{};
    ASSERT_EQ(t.getProgramName(u, 0, i, name), kResultOk) << i;
    EXPECT_EQ(Utf8(name), names[i]);
  }
  vst3::String128 name{};
  EXPECT_EQ(t.getProgramName(u, 0, 4, name), kResultFalse);
  EXPECT_EQ(t.getProgramName(u, 0, -1, name), kResultFalse);
  EXPECT_EQ(t.getProgramName(u, 1, 0, name), kResultFalse);
  EXPECT_EQ(t.getProgramName(u, 0, 0, nullptr), kInvalidArgument);

  vst3::String128 attr{};
  EXPECT_EQ(t.getProgramInfo(u, 0, 0, "name", attr), kResultFalse);
  EXPECT_EQ(t.hasProgramPitchNames(u, 0, 0), kResultFalse);
  EXPECT_EQ(t.getProgramPitchName(u, 0, 0, 60, attr), kResultFalse);
  EXPECT_EQ(t.getSelectedUnit(u), vst3::kRootUnitId);
  EXPECT_EQ(t.selectUnit(u, 0), kResultOk);
  EXPECT_EQ(t.selectUnit(u, 1), kInvalidArgument);
  vst3::UnitID byBus = 7;
  EXPECT_EQ(t.getUnitByBus(u, vst3::kAudio, vst3::kInput, 0, 0, &byBus), kResultFalse);
  EXPECT_EQ(t.setUnitProgramData(u, 0, 0, nullptr), kNotImplemented);

  units.Reset();
  EXPECT_EQ(RefCountOf(in.component.get()), refs);
}

// Where the plug-in's custom block sits in a saved state: after the header,
// the parameter records and the custom marker and length.
size_t customAt(const std::vector<uint8_t>& state) {
  int32_t count = 0;
  std::memcpy(&count, state.data() + 10, 4);
  return 14 + 12 * static_cast<size_t>(count) + 12;
}

// Control values no program starts with, distinct per program and control,
// and not short binary fractions (a lossy round trip would show).
double edited(int program, int control) { return (program * 11 + control + 1) / 97.0; }

// Hosts that draw their own control lists group the parameters by unit:
// four units under the root, each parameter naming its own, the selector
// at the root with the program list.
TEST(FactoryProgramsHost, ParametersAreGroupedInUnitsUnderTheRoot) {
  Instance in;
  Ref<vst3::IUnitInfo> units = Query<vst3::IUnitInfo>(in.component.get());
  ASSERT_TRUE(units);
  vst3::IUnitInfo* u = units.get();
  std::map<vst3::UnitID, std::string> names;
  for (int32_t i = 1; i < u->vtbl->getUnitCount(u); ++i) {
    vst3::UnitInfo unit{};
    ASSERT_EQ(u->vtbl->getUnitInfo(u, i, &unit), kResultOk);
    EXPECT_EQ(unit.parentUnitId, vst3::kRootUnitId);
    EXPECT_EQ(unit.programListId, vst3::kNoProgramListId);
    names[unit.id] = Utf8(unit.name);
  }
  const std::map<std::string, std::string> want = {
      {"Split Frequency", "Crossover"},
      {"Split Order", "Crossover"},
      {"Divider", "Sub-octave"},
      {"Shape", "Sub-octave"},
      {"Threshold", "Compressor"},
      {"Ratio", "Compressor"},
      {"Attack", "Compressor"},
      {"Release", "Compressor"},
      {"Compression Mix", "Compressor"},
      {"Balance", "Output"},
      {"Mode", "Output"},
      {"Bypass", "Output"},
      {"Output", "Output"},
      {"Harmonics", "Sub-octave"},
      {"Listen", "Output"},
      {"Input Level", "Output"},
      {"Output Level", "Output"},
      {"Gain Reduction", "Compressor"},
      {"Program", "root"},
  };
  names[vst3::kRootUnitId] = "root";
  vst3::IEditController* c = in.controller.get();
  std::map<std::string, std::string> got;
  for (int32_t i = 0; i < c->vtbl->getParameterCount(c); ++i) {
    vst3::ParameterInfo info{};
    ASSERT_EQ(c->vtbl->getParameterInfo(c, i, &info), kResultOk);
    ASSERT_TRUE(names.contains(info.unitId)) << Utf8(info.title) << ": unit " << info.unitId;
    got[Utf8(info.title)] = names[info.unitId];
  }
  EXPECT_EQ(got, want);
}

TEST(FactoryProgramsHost, SelectorParameter) {
  Instance in;
  vst3::IEditController* c = in.controller.get();
  // The controls, Bypass, Output, Harmonics and Listen, the three meters,
  // then the selector.
  ASSERT_EQ(c->vtbl->getParameterCount(c), kControls + 8);
  vst3::ParameterInfo info{};
  ASSERT_EQ(c->vtbl->getParameterInfo(c, kControls + 7, &info), kResultOk);
  EXPECT_EQ(info.id, kSelector);
  EXPECT_EQ(Utf8(info.title), "Program");
  EXPECT_EQ(Utf8(info.shortTitle), "Program");
  EXPECT_EQ(info.stepCount, 3);
  EXPECT_EQ(info.defaultNormalizedValue, 0);
  EXPECT_EQ(info.unitId, vst3::kRootUnitId);
  EXPECT_EQ(info.flags, 0x8009);
  const char* names[] = {"Default", "Crossover Only", "Try this", "Mid only"};
  for (int i = 0; i < kPrograms; ++i) {
    vst3::String128 text{};
    ASSERT_EQ(c->vtbl->getParamStringByValue(c, kSelector, i / 3.0, text), kResultOk);
    EXPECT_EQ(Utf8(text), names[i]);
  }
  EXPECT_EQ(in.Program(), 0);
  EXPECT_EQ(in.Controls(), in.Factory(0));
}

TEST(FactoryProgramsHost, ControllerSelectionWhileNotProcessingAppliesAtOnce) {
  Instance in;
  ASSERT_EQ(in.Set(kSelector, 2.0 / 3), kResultOk);
  EXPECT_EQ(in.Program(), 2);
  EXPECT_EQ(in.Controls(), in.Factory(2));
  EXPECT_EQ(in.Set(kSelector, std::nan("")), kResultFalse);
  EXPECT_EQ(in.Program(), 2);
  // Stopped processing: the next selection applies at once again.
  in.StartProcessing();
  in.SetProcessing(false);
  ASSERT_EQ(in.Set(kSelector, 1), kResultOk);
  EXPECT_EQ(in.Program(), 3);
  EXPECT_EQ(in.Controls(), in.Factory(3));
}

TEST(FactoryProgramsHost, ControllerSelectionWhileProcessingWaitsForTheNextBlock) {
  Instance in;
  in.StartProcessing();
  const double a = edited(0, 0);
  const double b = edited(1, 0);

  // A later selection replaces the pending one; the next block applies it
  // before its own changes.
  ASSERT_EQ(in.Set(kSelector, 2.0 / 3), kResultOk);
  ASSERT_EQ(in.Set(kSelector, 1.0 / 3), kResultOk);
  EXPECT_EQ(in.Program(), 0);
  EXPECT_EQ(in.Controls(), in.Factory(0));
  in.Process({{0, 16, a}});
  EXPECT_EQ(in.Program(), 1);
  std::array<double, kControls> want = in.Factory(1);
  want[0] = a;
  EXPECT_EQ(in.Controls(), want);

  // A block that selects the pending program itself drops the pending one:
  // the switch happens at the block's change, after the edit at 5 reached
  // the program being left.
  ASSERT_EQ(in.Set(kSelector, 2.0 / 3), kResultOk);
  in.Process({{0, 5, b}, {kSelector, 10, 2.0 / 3}});
  EXPECT_EQ(in.Program(), 2);
  EXPECT_EQ(in.Controls(), in.Factory(2));
  in.Process({{kSelector, 0, 1.0 / 3}});
  in.Process();
  EXPECT_EQ(in.Program(), 1);  // nothing left pending
  want[0] = b;
  EXPECT_EQ(in.Controls(), want);

  // A block that selects another program keeps the pending one for later.
  ASSERT_EQ(in.Set(kSelector, 1), kResultOk);
  in.Process({{kSelector, 0, 0}});
  EXPECT_EQ(in.Program(), 0);
  in.Process();
  EXPECT_EQ(in.Program(), 3);
  EXPECT_EQ(in.Controls(), in.Factory(3));
}

// A choice made just before processing stops is switched when it stops,
// not at the first block after a restart: an edit made in between belongs
// to the program chosen, and the program left keeps its values.
TEST(FactoryProgramsHost, ChoiceMadeJustBeforeProcessingStopsAppliesWhenItStops) {
  Instance in;
  in.StartProcessing();
  using Kind = ComponentHandler::Kind;
  ASSERT_EQ(in.Set(kSelector, 2.0 / 3), kResultOk);
  EXPECT_EQ(in.Program(), 0);  // waiting for a block
  in.SetProcessing(false);
  EXPECT_EQ(in.Program(), 2);
  EXPECT_EQ(in.Controls(), in.Factory(2));
  // Switched on the UI thread: the host re-reads the values.
  EXPECT_EQ(in.handler.Count(Kind::kRestartComponent), 1u);

  const double e = edited(2, 0);
  ASSERT_EQ(in.Set(0, e), kResultOk);
  in.SetProcessing(true);
  in.Process();
  std::array<double, kControls> want = in.Factory(2);
  want[0] = e;
  EXPECT_EQ(in.Program(), 2);
  EXPECT_EQ(in.Controls(), want);
  ASSERT_EQ(in.Set(kSelector, 0), kResultOk);
  in.Process();
  EXPECT_EQ(in.Controls(), in.Factory(0));
  ASSERT_EQ(in.Set(kSelector, 2.0 / 3), kResultOk);
  in.Process();
  EXPECT_EQ(in.Controls(), want);

  // Stopping with nothing chosen switches nothing and tells nothing.
  in.SetProcessing(false);
  EXPECT_EQ(in.Program(), 2);
  EXPECT_EQ(in.handler.Count(Kind::kRestartComponent), 1u);
}

TEST(FactoryProgramsHost, AutomatedSelectionSwitchesAtItsPositionInTheBlock) {
  Instance in;
  in.StartProcessing();
  const double a = edited(0, 0);
  const double c = edited(1, 4);
  // At 32 the switch comes first, then the change of the same position
  // lands in the program entered.
  in.Process({{0, 0, a}, {4, 32, c}, {kSelector, 32, 1.0 / 3}});
  EXPECT_EQ(in.Program(), 1);
  std::array<double, kControls> want = in.Factory(1);
  want[4] = c;
  EXPECT_EQ(in.Controls(), want);
  in.Process({{kSelector, 63, 0}});
  EXPECT_EQ(in.Program(), 0);
  want = in.Factory(0);
  want[0] = a;
  EXPECT_EQ(in.Controls(), want);
  in.Process({{kSelector, 0, 1.0 / 3}});
  want = in.Factory(1);
  want[4] = c;
  EXPECT_EQ(in.Controls(), want);
}

// Every point of an output list as (id -> (offset, value)), without the
// meters (16 to 18), which report what each block did on their own; a
// parameter reported twice fails.
std::map<vst3::ParamID, std::pair<int32_t, double>> reported(ParameterChanges& out) {
  std::map<vst3::ParamID, std::pair<int32_t, double>> got;
  for (const ParamPoint& p : out.AllPoints()) {
    if (p.id >= 16 && p.id <= 18) continue;
    EXPECT_TRUE(got.emplace(p.id, std::make_pair(p.sampleOffset, p.value)).second) << p.id;
  }
  return got;
}

// What a switch from the controls `a` to program `to` (at its factory
// values) changes, at `offset`: the controls whose values differ, and the
// selector unless the host set it.
std::map<vst3::ParamID, std::pair<int32_t, double>> switched(const Instance& in,
                                                             const std::array<double, kControls>& a,
                                                             int to, int32_t offset,
                                                             bool selector) {
  std::map<vst3::ParamID, std::pair<int32_t, double>> want;
  const auto b = in.Factory(to);
  for (int c = 0; c < kControls; ++c) {
    if (a[c] != b[c]) want[static_cast<vst3::ParamID>(c)] = {offset, b[c]};
  }
  if (selector) want[kSelector] = {offset, to / 3.0};
  return want;
}

TEST(FactoryProgramsHost, SwitchInsideProcessReportsWhatItChangedInTheBlocksOutputList) {
  Instance in;
  in.StartProcessing();
  ParameterChanges out;
  auto process = [&](const std::vector<ParamPoint>& points) {
    out.Clear();
    ParameterChanges changes(points);
    ProcessBlock block(kBlock);
    block.SetInputChanges(changes.get());
    block.SetOutputChanges(out.get());
    EXPECT_EQ(in.processor->vtbl->process(in.processor.get(), block.get()), kResultOk);
  };

  // A controller's choice, applied by the next block before its first
  // sample: the selector and the controls that differ, at offset 0.
  ASSERT_EQ(in.Set(kSelector, 2.0 / 3), kResultOk);
  process({});
  ASSERT_EQ(in.Program(), 2);
  EXPECT_EQ(reported(out), switched(in, in.Factory(0), 2, 0, true));

  // Nothing switched, nothing reported.
  process({{3, 5, 0.25}});
  EXPECT_TRUE(reported(out).empty());
  const std::array<double, kControls> before = in.Controls();

  // The host's own switch at 40: reported at its position, without the
  // selector and without a control the host sets at the same position.
  process({{0, 40, 0.5}, {kSelector, 40, 1.0 / 3}});
  ASSERT_EQ(in.Program(), 1);
  auto want = switched(in, before, 1, 40, false);
  want.erase(0);
  EXPECT_EQ(reported(out), want);

  // Choosing the current program again switches nothing.
  ASSERT_EQ(in.Set(kSelector, 1.0 / 3), kResultOk);
  process({});
  EXPECT_TRUE(reported(out).empty());
  EXPECT_TRUE(out.QueuesBalanced());
  // The audio thread never restarts the component.
  EXPECT_EQ(in.handler.Count(ComponentHandler::Kind::kRestartComponent), 0u);
}

TEST(FactoryProgramsHost, SwitchOrStateLoadOnTheUIThreadRestartsTheComponentOnce) {
  Instance in;
  using Kind = ComponentHandler::Kind;
  // The host re-reads the values from inside the notification: they must be
  // in place, and no lock of the plug-in may be held.
  std::vector<std::array<double, kControls>> seen;
  in.handler.OnCall = [&](const ComponentHandler::Call& c) {
    if (c.kind == Kind::kRestartComponent) seen.push_back(in.Controls());
  };
  auto restarts = [&] { return in.handler.CallsOf(Kind::kRestartComponent); };

  ASSERT_EQ(in.Set(kSelector, 1.0 / 3), kResultOk);
  ASSERT_EQ(restarts().size(), 1u);
  EXPECT_EQ(restarts()[0].flags, vst3::kParamValuesChanged);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], in.Factory(1));
  ASSERT_EQ(in.Set(kSelector, 1.0 / 3), kResultOk);  // already current
  EXPECT_EQ(restarts().size(), 1u);

  // A state that changes the values: one restart, after the load.
  const std::vector<uint8_t> one = in.GetState();
  ASSERT_EQ(in.Set(kSelector, 1), kResultOk);
  in.handler.Clear();
  seen.clear();
  ASSERT_EQ(in.SetState(one), kResultOk);
  ASSERT_EQ(restarts().size(), 1u);
  EXPECT_EQ(restarts()[0].flags, vst3::kParamValuesChanged);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], in.Factory(1));
  // The same state again changes nothing; a refused one neither.
  ASSERT_EQ(in.SetState(one), kResultOk);
  EXPECT_EQ(in.SetState({1, 2, 3}), kResultFalse);
  EXPECT_EQ(restarts().size(), 1u);

  // While processing runs the switch waits for the next block, which
  // reports it: no restart.
  in.StartProcessing();
  in.handler.Clear();
  ASSERT_EQ(in.Set(kSelector, 0), kResultOk);
  in.Process();
  EXPECT_EQ(in.Program(), 0);
  EXPECT_EQ(restarts().size(), 0u);
}

TEST(FactoryProgramsHost, EachProgramKeepsItsEditedValues) {
  Instance in;
  std::array<std::array<double, kControls>, kPrograms> want{};
  for (int p = 0; p < kPrograms; ++p) {
    ASSERT_EQ(in.Set(kSelector, p / 3.0), kResultOk);
    EXPECT_EQ(in.Controls(), in.Factory(p)) << p;
    want[p] = in.Factory(p);
    for (int c : {p, 10 - p}) {
      ASSERT_EQ(in.Set(static_cast<vst3::ParamID>(c), edited(p, c)), kResultOk);
      want[p][c] = edited(p, c);
    }
  }
  for (int p : {0, 2, 1, 3, 0}) {
    ASSERT_EQ(in.Set(kSelector, p / 3.0), kResultOk);
    EXPECT_EQ(in.Controls(), want[p]) << p;
  }
}

TEST(FactoryProgramsHost, StateRestoresControlsProgramAndEverySlot) {
  Instance in;
  // Every program edited; program 2 current with controls edited since it
  // was entered, so they differ from its stored slot.
  std::array<std::array<double, kControls>, kPrograms> slots{};
  for (int p : {0, 1, 3, 2}) {
    ASSERT_EQ(in.Set(kSelector, p / 3.0), kResultOk);
    for (int c = 0; c < kControls; ++c) {
      ASSERT_EQ(in.Set(static_cast<vst3::ParamID>(c), edited(p, c)), kResultOk);
    }
    slots[p] = in.Controls();
  }
  const std::vector<uint8_t> saved = in.GetState();
  ASSERT_GE(saved.size(), 356u);
  EXPECT_EQ(std::memcmp(saved.data() + customAt(saved), "PB01", 4), 0);
  const std::array<double, kControls> controls = in.Controls();

  // Move everything away, then load.
  for (int p : {1, 0, 3}) {
    ASSERT_EQ(in.Set(kSelector, p / 3.0), kResultOk);
    ASSERT_EQ(in.Set(static_cast<vst3::ParamID>(p), 0.5), kResultOk);
  }
  ASSERT_NE(in.GetState(), saved);
  ASSERT_EQ(in.SetState(saved), kResultOk);
  EXPECT_EQ(in.Controls(), controls);
  EXPECT_EQ(in.Program(), 2);
  EXPECT_EQ(in.GetState(), saved);
  for (int p : {0, 1, 3, 2}) {
    ASSERT_EQ(in.Set(kSelector, p / 3.0), kResultOk);
    EXPECT_EQ(in.Controls(), slots[p]) << p;
  }
}

TEST(FactoryProgramsHost, MalformedProgramBankIsRefusedAndChangesNothing) {
  Instance in;
  ASSERT_EQ(in.Set(kSelector, 1.0 / 3), kResultOk);
  ASSERT_EQ(in.Set(0, edited(1, 0)), kResultOk);
  const std::vector<uint8_t> before = in.GetState();
  const size_t at = customAt(before);
  ASSERT_EQ(before.size(), at + 356);

  // Each case also carries other parameter values, which must not be
  // applied either.
  std::vector<uint8_t> other = before;
  for (size_t r = 14; r < at - 12; r += 12) {
    uint32_t id = 0;
    std::memcpy(&id, other.data() + r, 4);
    const double v = 0.25;
    if (id != kSelector) std::memcpy(other.data() + r + 4, &v, 8);
  }
  auto withLength = [&](std::vector<uint8_t> s, uint64_t n) {
    s.resize(at + n, 0);
    std::memcpy(s.data() + at - 8, &n, 8);
    return s;
  };
  auto withValue = [&](double v) {
    std::vector<uint8_t> s = other;
    std::memcpy(s.data() + at + 4 + 8 * 5, &v, 8);
    return s;
  };
  std::vector<uint8_t> magic = other;
  magic[at + 3] = '2';
  const struct {
    const char* name;
    std::vector<uint8_t> state;
  } cases[] = {
      {"355 bytes", withLength(other, 355)},
      {"357 bytes", withLength(other, 357)},
      {"magic PB02", magic},
      {"value 1.5", withValue(1.5)},
      {"value NaN", withValue(std::nan(""))},
      {"value -0.5", withValue(-0.5)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(in.SetState(c.state), kResultFalse) << c.name;
    EXPECT_EQ(in.GetState(), before) << c.name;
  }

  // An empty block is accepted: the parameters load, the slots stay.
  ASSERT_EQ(in.SetState(withLength(other, 0)), kResultOk);
  EXPECT_EQ(in.Get(4), 0.25);
  EXPECT_EQ(in.Program(), 1);
  const std::vector<uint8_t> after = in.GetState();
  EXPECT_EQ(std::vector<uint8_t>(after.begin() + at, after.end()),
            std::vector<uint8_t>(before.begin() + at, before.end()));
}

}  // namespace
}  // namespace testhost

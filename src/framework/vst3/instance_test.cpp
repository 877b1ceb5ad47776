// Instances made through the factory entry point, driven through their
// binary object and the entry points, with processors that fail or throw.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "bridge/bridge.h"
#include "bridge/component.h"
#include "framework/vst3/entry_points.h"
#include "framework/vst3/factory.h"
#include "framework/vst3/fakes_test.h"
#include "framework/vst3/registry.h"

namespace tessel::plugin {
namespace {

using testing::FakePlugin;
using testing::Probe;

// A host component handler that only counts references.
struct CountingHandler {
  // Must stay the first member: the callbacks cast the interface pointer they receive straight to
  // CountingHandler.
  vst3::IComponentHandler iface{&table};
  // Starts with the test's own reference, so 2 means the instance holds one and 1 means it has
  // given it back.
  std::atomic<int> refs{1};

  static uint32_t addRef(void* self) {
    return static_cast<uint32_t>(++static_cast<CountingHandler*>(self)->refs);
  }
  static uint32_t release(void* self) {
    return static_cast<uint32_t>(--static_cast<CountingHandler*>(self)->refs);
  }
  // With queryInterface and the edit callbacks empty, the only thing an instance can do through
  // this table is count references.
  static constexpr vst3::IComponentHandlerVtbl table = {nullptr, addRef,  release, nullptr,
                                                        nullptr, nullptr, nullptr};
};

// Gives the tests a registered FakePlugin and short ways to create, inspect and release its
// instances. The plugin member is built before SetUp runs, so it is ready for registration.
class Instances : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(RegisterClasses({plugin})); }

  // A new instance; its probe is probe().
  bridge::Component* create() {
    // The string must equal the ID given to the plugin below, since the class ID is derived from
    // it.
    ClassID cid = generateDeterministicUID("com.example.instance");
    return static_cast<bridge::Component*>(FwCreateInstance(cid.data()));
  }
  // Follows the newest processor, so a test that creates more than one must take the probe before
  // the next creation. The shared pointer keeps it readable after its processor is destroyed.
  std::shared_ptr<Probe> probe() const { return *plugin->latest; }
  static uint32_t release(bridge::Component* c) { return c->lpVtbl->release(c); }

  std::shared_ptr<FakePlugin> plugin = std::make_shared<FakePlugin>("com.example.instance");
};

TEST_F(Instances, CreationRegistersTheObjectUnderAFreshHandle) {
  bridge::Component* a = create();
  bridge::Component* b = create();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_GE(a->fwComponent, 1u);
  EXPECT_GT(b->fwComponent, a->fwComponent);
  std::shared_ptr<componentWrapper> w = lookupComponent(a->fwComponent);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->handle, a);
  EXPECT_EQ(w->id, a->fwComponent);
  ASSERT_NE(w->impl(), nullptr);
  EXPECT_EQ(w->impl()->wrapper(), w.get());
  // Drops the test's share of the wrapper, so that the releases below are left to destroy it.
  w.reset();
  EXPECT_EQ(a->refCount.load(), 1);
  release(a);
  release(b);
}

// The test never calls terminate itself, so the one counted call comes from the final release.
TEST_F(Instances, FinalReleaseUnregistersTerminatesOnceAndReleasesTheHandler) {
  bridge::Component* c = create();
  std::shared_ptr<Probe> p = probe();
  Handle handle = c->fwComponent;
  CountingHandler handler;
  ASSERT_EQ(FwEditControllerSetComponentHandler(handle, &handler.iface), vst3::kResultOk);
  EXPECT_EQ(handler.refs.load(), 2);

  ::testing::internal::CaptureStderr();
  // Takes the count from 1 to 0. Nothing may be printed, because terminate succeeds.
  EXPECT_EQ(release(c), 0u);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(p->terminateCalls, 1);
  EXPECT_EQ(handler.refs.load(), 1);
  EXPECT_TRUE(p->destroyed);
  EXPECT_FALSE(lookupComponent(handle));
}

// Reference counts go 1, 2, 1 for both handlers: the first is let go by its replacement, the
// second by setting null.
TEST_F(Instances, ReplacingTheHandlerReleasesThePreviousOne) {
  bridge::Component* c = create();
  CountingHandler first, second;
  ASSERT_EQ(FwEditControllerSetComponentHandler(c->fwComponent, &first.iface), vst3::kResultOk);
  ASSERT_EQ(FwEditControllerSetComponentHandler(c->fwComponent, &second.iface), vst3::kResultOk);
  EXPECT_EQ(first.refs.load(), 1);
  EXPECT_EQ(second.refs.load(), 2);
  ASSERT_EQ(FwEditControllerSetComponentHandler(c->fwComponent, nullptr), vst3::kResultOk);
  EXPECT_EQ(second.refs.load(), 1);
  release(c);
}

// A terminate that succeeded is remembered, so the count stays at 1 after the final release.
TEST_F(Instances, SuccessfulTerminateIsNotRepeatedAtFinalRelease) {
  bridge::Component* c = create();
  std::shared_ptr<Probe> p = probe();
  EXPECT_EQ(c->lpVtbl->terminate(c), vst3::kResultOk);
  ::testing::internal::CaptureStderr();
  release(c);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(p->terminateCalls, 1);
}

TEST_F(Instances, FailedTerminateIsRetriedAndReportedAtFinalRelease) {
  bridge::Component* c = create();
  std::shared_ptr<Probe> p = probe();
  // Stays set, so the explicit call and the one at final release both fail. The first can answer
  // kResultFalse; the release only returns a count, so its error goes to stderr.
  p->terminateError = Error::New("worker still running");
  EXPECT_EQ(c->lpVtbl->terminate(c), vst3::kResultFalse);
  ::testing::internal::CaptureStderr();
  release(c);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "tessel: terminate component on final release: worker still running\n");
  EXPECT_EQ(p->terminateCalls, 2);
  EXPECT_TRUE(p->destroyed);
}

TEST_F(Instances, ReleasedHandleAnswersFailureOrZero) {
  bridge::Component* c = create();
  Handle handle = c->fwComponent;
  release(c);
  vst3::BusInfo bus{};
  vst3::SpeakerArrangement arr = 0;
  vst3::ProcessSetup setup{0, 0, 512, 48000};
  // Zero, a handle just released and a number far above the ones issued must all be treated as
  // unknown.
  for (Handle h : {Handle{0}, handle, Handle{1} << 40}) {
    EXPECT_EQ(FwComponentInitialize(h, nullptr), vst3::kResultFalse);
    EXPECT_EQ(FwComponentTerminate(h), vst3::kResultFalse);
    EXPECT_EQ(FwComponentSetIoMode(h, 0), vst3::kResultFalse);
    // Calls that return a count or a number of samples have no error code, so they answer 0.
    EXPECT_EQ(FwComponentGetBusCount(h, 0, 0), 0);
    EXPECT_EQ(FwComponentGetBusInfo(h, 0, 0, 0, &bus), vst3::kResultFalse);
    EXPECT_EQ(FwComponentActivateBus(h, 0, 0, 0, 1), vst3::kResultFalse);
    EXPECT_EQ(FwComponentSetActive(h, 1), vst3::kResultFalse);
    EXPECT_EQ(FwAudioSetBusArrangements(h, nullptr, 0, nullptr, 0), vst3::kResultFalse);
    EXPECT_EQ(FwAudioGetBusArrangement(h, 0, 0, &arr), vst3::kResultFalse);
    EXPECT_EQ(FwAudioCanProcessSampleSize(h, 0), vst3::kResultFalse);
    EXPECT_EQ(FwAudioGetLatencySamples(h), 0u);
    EXPECT_EQ(FwAudioSetupProcessing(h, &setup), vst3::kResultFalse);
    EXPECT_EQ(FwAudioSetProcessing(h, 1), vst3::kResultFalse);
    EXPECT_EQ(FwAudioGetTailSamples(h), 0u);
    EXPECT_EQ(FwEditControllerSetComponentHandler(h, nullptr), vst3::kResultFalse);
    FwReleaseComponent(h);  // nothing left to release
  }
}

// The probe throws from the method named in throwIn. The three entry points tried here must catch
// it, log it and answer their own fallback: kResultOk, kResultFalse or 0.
TEST_F(Instances, ExceptionsBecomeTheEntryPointsFallbackAndTheInstanceStaysUsable) {
  bridge::Component* c = create();
  std::shared_ptr<Probe> p = probe();
  Handle h = c->fwComponent;

  p->throwIn = "initialize";
  ::testing::internal::CaptureStderr();
  // initialize answers kResultOk after a caught exception.
  EXPECT_EQ(FwComponentInitialize(h, nullptr), vst3::kResultOk);
  std::string log = ::testing::internal::GetCapturedStderr();
  // rfind with start position 0 matches only at the beginning, so this asks whether the log starts
  // with the text.
  EXPECT_EQ(log.rfind("tessel: panic in FwComponentInitialize: boom in initialize\n", 0), 0u)
      << log;
  EXPECT_EQ(log.back(), '\n');
  EXPECT_GT(std::count(log.begin(), log.end(), '\n'), 2);  // a stack trace follows

  p->throwIn = "setupProcessing";
  vst3::ProcessSetup setup{0, 0, 512, 48000};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(FwAudioSetupProcessing(h, &setup), vst3::kResultFalse);
  EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind(
                "tessel: panic in FwAudioSetupProcessing: boom in setupProcessing\n", 0),
            0u);

  // The fallback 0 differs from the real answer of 1 checked below, so the two can't be confused.
  p->throwIn = "getBuses";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(FwComponentGetBusCount(h, 0, 0), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind(
                "tessel: panic in FwComponentGetBusCount: boom in getBuses\n", 0),
            0u);

  p->throwIn.clear();
  EXPECT_EQ(FwComponentInitialize(h, nullptr), vst3::kResultOk);
  EXPECT_EQ(FwComponentGetBusCount(h, 0, 0), 1);
  EXPECT_EQ(FwAudioSetupProcessing(h, &setup), vst3::kResultOk);
  release(c);
}

// Terminate runs inside FwReleaseComponent, which is why the log names that entry point. The
// exception must not skip giving back the handler reference, or the count would stay at 2.
TEST_F(Instances, ThrowingTerminateAtFinalReleaseStillReleasesTheHandler) {
  bridge::Component* c = create();
  std::shared_ptr<Probe> p = probe();
  CountingHandler handler;
  ASSERT_EQ(FwEditControllerSetComponentHandler(c->fwComponent, &handler.iface), vst3::kResultOk);
  p->throwIn = "terminate";
  ::testing::internal::CaptureStderr();
  release(c);
  EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind(
                "tessel: panic in FwReleaseComponent: boom in terminate\n", 0),
            0u);
  EXPECT_EQ(handler.refs.load(), 1);
}

TEST_F(Instances, CreateInstanceForAnUnofferedInterfaceDestroysTheHalfBuiltInstance) {
  vst3::IPluginFactory* factory = bridge::getPluginFactory();
  ClassID cid = generateDeterministicUID("com.example.instance");
  // Starts non-null, so the null check below proves that the failed call cleared it.
  void* obj = factory;
  EXPECT_EQ(factory->vtbl->createInstance(factory, vst3::as_fid(cid),
                                          vst3::as_fid(vst3::IPluginFactory_iid), &obj),
            vst3::kNoInterface);
  EXPECT_EQ(obj, nullptr);
  // The processor was created before the interface was refused, and dropping the instance must
  // terminate it once.
  std::shared_ptr<Probe> p = probe();
  EXPECT_EQ(p->terminateCalls, 1);
  EXPECT_TRUE(p->destroyed);

  ASSERT_EQ(factory->vtbl->createInstance(factory, vst3::as_fid(cid),
                                          vst3::as_fid(vst3::IComponent_iid), &obj),
            vst3::kResultOk);
  // The probe now belongs to the second instance, hence 0 and not 1.
  EXPECT_EQ(probe()->terminateCalls, 0);
  auto* c = static_cast<vst3::IComponent*>(obj);
  // Zero shows that createInstance left the caller with the sole reference.
  EXPECT_EQ(c->vtbl->release(c), 0u);
  EXPECT_EQ(probe()->terminateCalls, 1);
  // Gives back the reference that getPluginFactory handed out.
  factory->vtbl->release(factory);
}

// A processor offering two factory programs.
class ProgramsProcessor : public BaseProcessor, public FactoryProgramProvider {
 public:
  FactoryProgramList FactoryPrograms() override { return {3, "Factory", 99, {"A", "B"}, 0}; }
  void ApplyFactoryProgram(int32_t) override {}
};

class ProgramsPlugin : public FakePlugin {
 public:
  ProgramsPlugin() : FakePlugin("com.example.programs") {}
  std::unique_ptr<Processor> CreateProcessor() const override {
    return std::make_unique<ProgramsProcessor>();
  }
};

TEST_F(Instances, UnitInfoOnlyForInstancesWithFactoryPrograms) {
  // Lists plugin too, because create() needs it beside the new class.
  ASSERT_FALSE(RegisterClasses({plugin, std::make_shared<ProgramsPlugin>()}));
  ClassID withPrograms = generateDeterministicUID("com.example.programs");
  auto* programs = static_cast<bridge::Component*>(FwCreateInstance(withPrograms.data()));
  bridge::Component* plain = create();
  ASSERT_NE(programs, nullptr);
  ASSERT_NE(plain, nullptr);

  void* obj = nullptr;
  ASSERT_EQ(programs->lpVtbl->queryInterface(programs, vst3::IUnitInfo_iid.data(), &obj),
            vst3::kResultOk);
  // IUnitInfo is answered with a member inside the component rather than a separate object. It
  // shares the component's count, which goes from 1 to 2 here and back to 1 with the release
  // through the unit interface.
  EXPECT_EQ(obj, &programs->programs);
  EXPECT_EQ(programs->refCount.load(), 2);
  auto* unit = static_cast<vst3::IUnitInfo*>(obj);
  EXPECT_EQ(unit->vtbl->release(unit), 1u);

  obj = plain;
  EXPECT_EQ(plain->lpVtbl->queryInterface(plain, vst3::IUnitInfo_iid.data(), &obj),
            vst3::kNoInterface);
  EXPECT_EQ(obj, nullptr);
  // Neither maps MIDI controllers.
  for (bridge::Component* c : {programs, plain}) {
    obj = c;
    EXPECT_EQ(c->lpVtbl->queryInterface(c, vst3::IMidiMapping_iid.data(), &obj),
              vst3::kNoInterface);
    EXPECT_EQ(obj, nullptr);
    // Refused queries take no reference, so the release that follows is the final one.
    EXPECT_EQ(c->refCount.load(), 1);
    release(c);
  }
}

// A processor with parameter groups and no programs.
class GroupsProcessor : public BaseProcessor, public ParameterGroupProvider {
 public:
  explicit GroupsProcessor(std::vector<ParameterGroup> g) : groups(std::move(g)) {}
  std::vector<ParameterGroup> ParameterGroups() override { return groups; }
  std::vector<ParameterGroup> groups;
};

// Passes a copy of its groups to a processor it creates, so instances share no list.
class GroupsPlugin : public FakePlugin {
 public:
  GroupsPlugin(std::string id, std::vector<ParameterGroup> g)
      : FakePlugin(std::move(id)), groups(std::move(g)) {}
  std::unique_ptr<Processor> CreateProcessor() const override {
    return std::make_unique<GroupsProcessor>(groups);
  }
  std::vector<ParameterGroup> groups;
};

TEST_F(Instances, ParameterGroupsBecomeUnitsUnderARootWithoutAProgramList) {
  ASSERT_FALSE(RegisterClasses(
      {plugin, std::make_shared<GroupsPlugin>("com.example.groups",
                                              std::vector<ParameterGroup>{{1, "A"}, {7, "B"}})}));
  ClassID id = generateDeterministicUID("com.example.groups");
  auto* c = static_cast<bridge::Component*>(FwCreateInstance(id.data()));
  ASSERT_NE(c, nullptr);
  void* obj = nullptr;
  ASSERT_EQ(c->lpVtbl->queryInterface(c, vst3::IUnitInfo_iid.data(), &obj), vst3::kResultOk);
  auto* u = static_cast<vst3::IUnitInfo*>(obj);
  // The root comes first, so two groups make three units: index 0 is the root, 1 is A, 2 is B and
  // 3 is out of range.
  EXPECT_EQ(u->vtbl->getUnitCount(u), 3);
  EXPECT_EQ(u->vtbl->getProgramListCount(u), 0);
  vst3::UnitInfo info{};
  ASSERT_EQ(u->vtbl->getUnitInfo(u, 0, &info), vst3::kResultOk);
  EXPECT_EQ(info.programListId, vst3::kNoProgramListId);
  ASSERT_EQ(u->vtbl->getUnitInfo(u, 2, &info), vst3::kResultOk);
  EXPECT_EQ(info.id, 7);
  EXPECT_EQ(info.parentUnitId, vst3::kRootUnitId);
  EXPECT_EQ(info.name[0], u'B');
  EXPECT_EQ(u->vtbl->getUnitInfo(u, 3, &info), vst3::kInvalidArgument);
  EXPECT_EQ(u->vtbl->release(u), 1u);
  release(c);
}

// Registration accepts these plug-ins; the groups are only rejected when an instance is created.
TEST_F(Instances, UnusableParameterGroupsPreventTheInstance) {
  struct Case {
    const char* id;
    std::vector<ParameterGroup> groups;
    const char* message;
  };
  // The number in a message is the group's position, not its ID: in the second case ID 1 is
  // repeated at position 1, and in the third the unnamed group at position 1 has ID 2. The first
  // fails because ID 0 belongs to the root unit.
  const Case cases[] = {
      {"com.example.root", {{0, "Root again"}}, "invalid parameter group 0: invalid argument"},
      {"com.example.twice", {{1, "A"}, {1, "B"}}, "invalid parameter group 1: invalid argument"},
      {"com.example.unnamed", {{1, "A"}, {2, ""}}, "invalid parameter group 1: invalid argument"},
  };
  std::vector<std::shared_ptr<const Plugin>> plugins{plugin};
  for (const Case& c : cases) plugins.push_back(std::make_shared<GroupsPlugin>(c.id, c.groups));
  ASSERT_FALSE(RegisterClasses(plugins));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ClassID id = generateDeterministicUID(c.id);
    ::testing::internal::CaptureStderr();
    // The entry point returns only a pointer, so the reason is found on stderr.
    EXPECT_EQ(FwCreateInstance(id.data()), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string("tessel: ") + c.message + "\n");
  }
}

}  // namespace
}  // namespace tessel::plugin

// Instances of the probe module (probe/probe_module.cpp) as a host sees
// them: class records cut to their fields, creation that fails half-way,
// the interfaces a processor's capabilities open, termination on the final
// release, and exceptions stopped at the boundary.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "probe/probe_module.h"
#include "support/module.h"
#include "support/ref.h"
#include "vst3/vst3.h"

namespace {

using testhost::Query;
using testhost::Ref;
using testhost::RefCountOf;

// Drives a probe module through its raw interface tables and checks results, reference counts and
// the module's own counters. The module is loaded once, on first use, and shared by the tests, so
// its counters keep growing. A test therefore takes a snapshot with counts(), acts through
// create() or newInstance(), and compares the difference from since() with the expected Changes.
// Objects made before a snapshot must not be released after it, or they would show up in the
// difference. A load failure aborts the run, because there is no module to return.
testhost::Module& module() {
  static testhost::Module m = [] {
    auto loaded = testhost::Module::Load(PROBE_MODULE_PATH);
    if (!loaded) {
      ADD_FAILURE() << loaded.error();
      std::abort();
    }
    return std::move(*loaded);
  }();
  return m;
}

// The function that fills the counters is looked up by name in the loaded module. If the symbol is
// missing, the test is marked failed and zeros come back, so the caller runs on without calling a
// null pointer.
probe::Counts counts() {
  auto read = reinterpret_cast<probe::CountsFunc>(module().Symbol(probe::kCountsSymbol));
  probe::Counts c{};
  if (read == nullptr) {
    ADD_FAILURE() << "no " << probe::kCountsSymbol;
    return c;
  }
  read(&c);
  return c;
}

// What happened to processors since `before`.
struct Changes {
  // Expected values are written by position, so Changes{1, 2, 1} means one created, two
  // terminated, one destroyed. Reordering these fields would silently change what the tests
  // demand.
  int32_t created, terminated, destroyed;
  bool operator==(const Changes&) const = default;
};
// GoogleTest picks this up to print a readable mismatch instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Changes& c) {
  return os << "{created " << c.created << ", terminated " << c.terminated << ", destroyed "
            << c.destroyed << "}";
}
// Subtracts field by field from a fresh snapshot: with 5 created before and 6 now, created is 1,
// whatever earlier tests did.
Changes since(const probe::Counts& before) {
  probe::Counts now = counts();
  return {now.created - before.created, now.terminated - before.terminated,
          now.destroyed - before.destroyed};
}

// The expectation is not fatal, and the record starts zeroed, so a refused index yields a defined
// record, plus a recorded failure.
vst3::PClassInfo classInfo(int32_t index) {
  Ref<vst3::IPluginFactory> f = module().Factory();
  vst3::PClassInfo info{};
  EXPECT_EQ(f->vtbl->getClassInfo(f.get(), index, &info), vst3::kResultOk) << index;
  return info;
}

// The kind doubles as the class index in the factory, which is how its class ID is found. On
// success the caller owns the reference left in obj.
vst3::tresult create(int32_t kind, const vst3::TUID& iid, void** obj) {
  Ref<vst3::IPluginFactory> f = module().Factory();
  vst3::PClassInfo info = classInfo(kind);
  return f->vtbl->createInstance(f.get(), vst3::as_fid(info.cid), vst3::as_fid(iid), obj);
}

// A failure is only recorded here, so callers assert on the returned Ref before using it.
Ref<vst3::IComponent> newInstance(int32_t kind) {
  Ref<vst3::IComponent> c;
  EXPECT_EQ(create(kind, vst3::IComponent_iid, c.Out()), vst3::kResultOk) << kind;
  return c;
}

// Of the 64 bytes, one must remain for the terminator, leaving 63 for text. The first name fills
// them; the second stops at 62, leaving one usable byte empty rather than holding part of a
// character. The third is 17 characters plus 47 zeros.
TEST(ProbeFactory, ClassNamesAreCutBeforeTheCharacterThatDoesNotFit) {
  Ref<vst3::IPluginFactory> f = module().Factory();
  ASSERT_EQ(f->vtbl->countClasses(f.get()), probe::kClassCount);
  const struct {
    int32_t index;
    std::string want;  // the whole 64-byte field
  } cases[] = {
      {probe::kPlain, std::string(63, 'a') + std::string(1, '\0')},
      {probe::kMapper, std::string(62, 'm') + std::string(2, '\0')},
      {probe::kFailingTerminate, "Failing terminate" + std::string(47, '\0')},
  };
  for (const auto& tc : cases) {
    vst3::PClassInfo info = classInfo(tc.index);
    // Giving the length explicitly makes the comparison cover the padding too; a C string
    // comparison would stop at the first zero.
    EXPECT_EQ(std::string(info.name, sizeof info.name), tc.want) << tc.index;
  }
}

TEST(ProbeFactory, ClassIDsAreDistinctMarkedUUIDs) {
  std::vector<vst3::TUID> seen;
  for (int32_t i = 0; i < probe::kClassCount; ++i) {
    vst3::TUID cid = classInfo(i).cid;
    EXPECT_EQ(cid[6] & 0xF0, 0x40) << i;  // version 4
    EXPECT_EQ(cid[8] & 0xC0, 0x80) << i;  // RFC 4122 variant
    // Comparing with the IDs gathered so far covers each pair once.
    for (const vst3::TUID& other : seen) EXPECT_NE(cid, other) << i;
    seen.push_back(cid);
  }
}

TEST(ProbeFactory, FailedCreationLeavesNoInstanceBehind) {
  Ref<vst3::IPluginFactory> f = module().Factory();
  vst3::TUID unknown = classInfo(probe::kPlain).cid;
  unknown[0] ^= 0xFF;
  probe::Counts before = counts();
  // Starts non-null, so the null check below proves that the refusal cleared the pointer.
  void* obj = f.get();
  EXPECT_EQ(f->vtbl->createInstance(f.get(), vst3::as_fid(unknown),
                                    vst3::as_fid(vst3::IComponent_iid), &obj),
            vst3::kNoInterface);
  EXPECT_EQ(obj, nullptr);
  // An unknown class is turned down before anything is built, unlike the case below.
  EXPECT_EQ(since(before), (Changes{0, 0, 0}));

  // A known class asked for an interface it does not offer: the instance is
  // built, then terminated and destroyed by the dropped creation reference.
  for (const vst3::TUID& iid : {vst3::IPluginFactory_iid, vst3::IUnitInfo_iid}) {
    // Each pass needs a new baseline, since the previous one added a created, terminated and
    // destroyed instance.
    before = counts();
    obj = f.get();
    EXPECT_EQ(create(probe::kPlain, iid, &obj), vst3::kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(since(before), (Changes{1, 1, 1}));
  }
}

// The pointer starts as 1, a non-null marker that is not dereferenced, so a null result shows that
// queryInterface wrote it. After a success the caller holds a new reference and must release it.
void* queryRaw(vst3::FUnknown* from, const vst3::TUID& iid, vst3::tresult* result) {
  void* obj = reinterpret_cast<void*>(1);
  *result = from->vtbl->queryInterface(from, iid.data(), &obj);
  return obj;
}

TEST(ProbeInstance, AMapperAnswersMIDIMappingThroughEveryFace) {
  Ref<vst3::IComponent> c = newInstance(probe::kMapper);
  ASSERT_TRUE(c);
  Ref<vst3::IAudioProcessor> audio = Query<vst3::IAudioProcessor>(c.get());
  Ref<vst3::IEditController> controller = Query<vst3::IEditController>(c.get());
  Ref<vst3::IMidiMapping> midi = Query<vst3::IMidiMapping>(c.get());
  ASSERT_TRUE(audio);
  ASSERT_TRUE(controller);
  ASSERT_TRUE(midi);
  // One reference from creation and one from each of the three queries; the faces share a single
  // count.
  EXPECT_EQ(RefCountOf(c.get()), 4u);

  const struct {
    const char* name;
    vst3::TUID iid;
    void* want;  // null: refused
  } answers[] = {
      {"FUnknown", vst3::FUnknown_iid, c.get()},
      {"IPluginBase", vst3::IPluginBase_iid, c.get()},
      {"IComponent", vst3::IComponent_iid, c.get()},
      {"IAudioProcessor", vst3::IAudioProcessor_iid, audio.get()},
      {"IEditController", vst3::IEditController_iid, controller.get()},
      {"IMidiMapping", vst3::IMidiMapping_iid, midi.get()},
      {"IUnitInfo", vst3::IUnitInfo_iid, nullptr},  // no factory programs
  };
  // Each face must give the same pointer for the same interface, so a host can start from
  // whichever one it holds.
  vst3::FUnknown* faces[] = {reinterpret_cast<vst3::FUnknown*>(c.get()),
                             reinterpret_cast<vst3::FUnknown*>(audio.get()),
                             reinterpret_cast<vst3::FUnknown*>(controller.get()),
                             reinterpret_cast<vst3::FUnknown*>(midi.get())};
  for (vst3::FUnknown* face : faces) {
    for (const auto& a : answers) {
      vst3::tresult r;
      void* obj = queryRaw(face, a.iid, &r);
      EXPECT_EQ(obj, a.want) << a.name;
      if (a.want == nullptr) {
        EXPECT_EQ(r, vst3::kNoInterface) << a.name;
        // A refused query must not leave a reference behind.
        EXPECT_EQ(RefCountOf(face), 4u) << a.name;
        continue;
      }
      ASSERT_EQ(r, vst3::kResultOk) << a.name;
      EXPECT_EQ(RefCountOf(c.get()), 5u) << a.name;
      auto* got = static_cast<vst3::FUnknown*>(obj);
      // Releasing through the returned face brings the count from 5 back to 4, which the next pass
      // relies on.
      EXPECT_EQ(got->vtbl->release(got), 4u) << a.name;
    }
  }

  EXPECT_EQ(midi->vtbl->getMidiControllerAssignment(midi.get(), 0, 0, 7, nullptr),
            vst3::kInvalidArgument);
}

TEST(ProbeInstance, WithoutCapabilitiesNeitherUnitInfoNorMIDIMapping) {
  Ref<vst3::IComponent> c = newInstance(probe::kPlain);
  ASSERT_TRUE(c);
  for (const vst3::TUID& iid : {vst3::IUnitInfo_iid, vst3::IMidiMapping_iid}) {
    vst3::tresult r;
    EXPECT_EQ(queryRaw(reinterpret_cast<vst3::FUnknown*>(c.get()), iid, &r), nullptr);
    EXPECT_EQ(r, vst3::kNoInterface);
  }
  // Still only the creation reference: neither refusal took one.
  EXPECT_EQ(RefCountOf(c.get()), 1u);
}

TEST(ProbeInstance, FinalReleaseTerminatesOnceAndDestroys) {
  const struct {
    const char* name;
    int terminateCalls;     // through IComponent before the release
    Changes beforeRelease;  // after creation and those calls
  } cases[] = {
      {"never terminated", 0, {1, 0, 0}},
      {"terminated", 1, {1, 1, 0}},
      {"terminated twice", 2, {1, 1, 0}},
  };
  // In the "terminated twice" case the second call answers kResultOk but the counter stays at 1,
  // and the final release adds nothing. With no earlier call, the release itself does the
  // terminating, so every case ends at {1, 1, 1}.
  for (const auto& tc : cases) {
    probe::Counts before = counts();
    Ref<vst3::IComponent> c = newInstance(probe::kPlain);
    ASSERT_TRUE(c) << tc.name;
    ASSERT_EQ(c->vtbl->initialize(c.get(), nullptr), vst3::kResultOk) << tc.name;
    for (int i = 0; i < tc.terminateCalls; ++i) {
      EXPECT_EQ(c->vtbl->terminate(c.get()), vst3::kResultOk) << tc.name;
    }
    // References from other faces keep it alive; the last one, whichever
    // face it came from, ends it.
    auto* audio = Query<vst3::IAudioProcessor>(c.get()).Detach();
    // Detach hands the reference over to the raw pointer, so the test decides when each one is
    // released.
    auto* controller = Query<vst3::IEditController>(c.get()).Detach();
    // Three references were held, so dropping the component's leaves 2 and the controller's leaves
    // 1.
    EXPECT_EQ(c.Reset(), 2u) << tc.name;
    EXPECT_EQ(controller->vtbl->release(controller), 1u) << tc.name;
    EXPECT_EQ(since(before), tc.beforeRelease) << tc.name;
    // Captured around the final release alone: a clean termination must print nothing.
    testing::internal::CaptureStderr();
    EXPECT_EQ(audio->vtbl->release(audio), 0u) << tc.name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << tc.name;
    EXPECT_EQ(since(before), (Changes{1, 1, 1})) << tc.name;
  }
}

TEST(ProbeInstance, FailedTerminateIsRetriedAndReportedAtFinalRelease) {
  probe::Counts before = counts();
  Ref<vst3::IComponent> c = newInstance(probe::kFailingTerminate);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->vtbl->terminate(c.get()), vst3::kResultFalse);
  // Capture starts after the explicit terminate, so the exact match below covers only what the
  // final release prints.
  testing::internal::CaptureStderr();
  EXPECT_EQ(c.Reset(), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string("tessel: terminate component on final release: ") + probe::kTerminateError +
                "\n");
  // Two terminations: the explicit call that failed and the retry on release. The second failure
  // does not prevent destruction.
  EXPECT_EQ(since(before), (Changes{1, 2, 1}));
}

TEST(ProbeInstance, AnExceptionStopsAtTheBoundaryAndTheInstanceStaysUsable) {
  Ref<vst3::IComponent> c = newInstance(probe::kThrowingInitialize);
  ASSERT_TRUE(c);
  testing::internal::CaptureStderr();
  // initialize answers kResultOk even after a caught exception.
  EXPECT_EQ(c->vtbl->initialize(c.get(), nullptr), vst3::kResultOk);
  std::string log = testing::internal::GetCapturedStderr();
  const std::string head =
      std::string("tessel: panic in FwComponentInitialize: ") + probe::kInitializeException + "\n";
  // Only the start is compared exactly, because the stack trace after it varies between builds and
  // machines.
  EXPECT_EQ(log.substr(0, head.size()), head) << log;
  // A stack trace follows, one frame a line.
  EXPECT_GT(log.size(), head.size() + 1) << log;
  EXPECT_EQ(log.back(), '\n');
  // An ordinary call after the caught exception shows that the instance still answers.
  EXPECT_EQ(c->vtbl->getBusCount(c.get(), vst3::kAudio, vst3::kInput), 1);
  EXPECT_EQ(c->vtbl->terminate(c.get()), vst3::kResultOk);
}

}  // namespace

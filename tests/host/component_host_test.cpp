// One instance of the built module as a host drives it: interface identity
// and the shared reference count, the lifecycle, buses, arrangements and
// sample sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/component_handler.h"
#include "support/memory_stream.h"
#include "support/module.h"
#include "support/process_block.h"
#include "support/ref.h"
#include "support/text.h"
#include "vst3/vst3.h"

namespace {

using testhost::Query;
using testhost::Ref;
using testhost::RefCountOf;

// Passed to the factory by `newInstance`, so these sixteen bytes must equal the class ID the built
// module registers. A mismatch makes `createInstance` fail and takes every test in this file down
// with it.
const vst3::TUID kQuarrionCID = {0x47, 0x3C, 0xC6, 0xF8, 0xB7, 0xF1, 0x49, 0x97,
                                 0x86, 0xE6, 0x70, 0x90, 0x9E, 0xB2, 0x06, 0x0B};

// The static local is filled on the first call and returned by reference afterwards, so all tests
// share one loaded module. A failed load records the loader's message and then aborts, because
// there is no module to return a reference to.
testhost::Module& module() {
  static testhost::Module m = [] {
    auto loaded = testhost::Module::Load(testhost::BuiltModulePath());
    if (!loaded) {
      ADD_FAILURE() << loaded.error();
      std::abort();
    }
    // `*loaded` is an lvalue, so the explicit move is what transfers the module out of the result
    // instead of asking for a copy.
    return std::move(*loaded);
  }();
  return m;
}

// Returns an instance that has not been initialized, with its one reference owned by the `Ref`.
// The factory reference is dropped on return, so the instance has to outlive it. A function that
// returns a value cannot use ASSERT, so a failed creation is recorded here and some callers check
// the `Ref` themselves before using it.
Ref<vst3::IComponent> newInstance() {
  Ref<vst3::IPluginFactory> f = module().Factory();
  Ref<vst3::IComponent> c;
  EXPECT_EQ(f->vtbl->createInstance(f.get(), vst3::as_fid(kQuarrionCID),
                                    vst3::as_fid(vst3::IComponent_iid), c.Out()),
            vst3::kResultOk);
  return c;
}

// Queries without a `Ref`, so the caller sees the exact pointer and result. `obj` starts as a
// non-null dummy: a null return therefore proves that the module cleared the output on refusal. On
// success the returned pointer carries a reference that the caller must give back.
void* queryRaw(vst3::FUnknown* from, const vst3::TUID& iid, vst3::tresult* result) {
  void* obj = reinterpret_cast<void*>(1);
  *result = from->vtbl->queryInterface(from, iid.data(), &obj);
  return obj;
}

// Asks each of five interface pointers for seven interface ids. The answer must not depend on
// which pointer is asked, and the count must move by exactly one per query.
TEST(ComponentObject, EverySubRecordAnswersTheSameInterfacesWithOneCount) {
  Ref<vst3::IComponent> c = newInstance();
  ASSERT_TRUE(c);
  Ref<vst3::IAudioProcessor> audio = Query<vst3::IAudioProcessor>(c.get());
  Ref<vst3::IEditController> controller = Query<vst3::IEditController>(c.get());
  // The plug-in offers factory programs, so the program-list unit is there.
  Ref<vst3::IUnitInfo> unit = Query<vst3::IUnitInfo>(c.get());
  Ref<vst3::IProcessContextRequirements> requirements =
      Query<vst3::IProcessContextRequirements>(c.get());
  ASSERT_TRUE(audio);
  ASSERT_TRUE(controller);
  ASSERT_TRUE(unit);
  ASSERT_TRUE(requirements);
  // The interfaces live at different addresses inside one object, so a host must use the pointer a
  // query returned and cannot cast one interface to another.
  EXPECT_NE(static_cast<void*>(audio.get()), static_cast<void*>(c.get()));
  EXPECT_NE(static_cast<void*>(controller.get()), static_cast<void*>(audio.get()));

  // The first three ids must all give the component pointer. Hosts compare the `FUnknown` pointer
  // to decide whether two interfaces belong to one object, so it has to be the same from wherever
  // it is asked.
  const struct {
    const char* name;
    vst3::TUID iid;
    void* want;
  } answers[] = {
      {"FUnknown", vst3::FUnknown_iid, c.get()},
      {"IPluginBase", vst3::IPluginBase_iid, c.get()},
      {"IComponent", vst3::IComponent_iid, c.get()},
      {"IAudioProcessor", vst3::IAudioProcessor_iid, audio.get()},
      {"IEditController", vst3::IEditController_iid, controller.get()},
      {"IUnitInfo", vst3::IUnitInfo_iid, unit.get()},
      {"IProcessContextRequirements", vst3::IProcessContextRequirements_iid, requirements.get()},
  };
  // The casts work because each interface's table begins with the `FUnknown` entries, so query and
  // release can be called through any of these pointers.
  vst3::FUnknown* faces[] = {reinterpret_cast<vst3::FUnknown*>(c.get()),
                             reinterpret_cast<vst3::FUnknown*>(audio.get()),
                             reinterpret_cast<vst3::FUnknown*>(controller.get()),
                             reinterpret_cast<vst3::FUnknown*>(unit.get()),
                             reinterpret_cast<vst3::FUnknown*>(requirements.get())};
  for (vst3::FUnknown* face : faces) {
    for (const auto& a : answers) {
      // With the five references held above, `before` is 5, the query raises the count to 6 and
      // the release brings it back to 5. The release goes through `face` rather than `obj`, which
      // balances only because both act on the same count.
      uint32_t before = RefCountOf(c.get());
      vst3::tresult r;
      void* obj = queryRaw(face, a.iid, &r);
      ASSERT_EQ(r, vst3::kResultOk) << a.name;
      EXPECT_EQ(obj, a.want) << a.name;
      // Every face sees the one shared count.
      EXPECT_EQ(RefCountOf(c.get()), before + 1) << a.name;
      EXPECT_EQ(RefCountOf(face), before + 1) << a.name;
      EXPECT_EQ(face->vtbl->release(face), before) << a.name;
    }
  }
  // One reference each for component, audio, controller, unit and requirements: none of the 35
  // queries leaked or lost one.
  EXPECT_EQ(RefCountOf(c.get()), 5u);
}

// Hosts fill only the ProcessContext fields a processor asks for: those the
// transport translation reads, never system time, chord or frame rate.
TEST(ComponentObject, ProcessorAsksForTheContextFieldsItsTransportReads) {
  Ref<vst3::IComponent> c = newInstance();
  Ref<vst3::IProcessContextRequirements> q = Query<vst3::IProcessContextRequirements>(c.get());
  ASSERT_TRUE(q);
  // The mask is compared whole, so a flag added to the processor fails here just as a missing one
  // does.
  EXPECT_EQ(q->vtbl->getProcessContextRequirements(q.get()),
            vst3::kNeedTransportState | vst3::kNeedTempo | vst3::kNeedTimeSignature |
                vst3::kNeedProjectTimeMusic | vst3::kNeedBarPositionMusic | vst3::kNeedCycleMusic |
                vst3::kNeedContinousTimeSamples | vst3::kNeedSamplesToNextClock);
}

// The queries go through the controller, a sub-record, so its refusals are covered and not just
// the component's. `IMidiMapping` is refused although the object has a sub-record for it, which
// `ObjectImage` below reaches directly.
TEST(ComponentObject, OtherInterfacesAreNotAnswered) {
  Ref<vst3::IComponent> c = newInstance();
  Ref<vst3::IEditController> controller = Query<vst3::IEditController>(c.get());
  const vst3::TUID refused[] = {
      vst3::IMidiMapping_iid,   vst3::IConnectionPoint_iid,          vst3::IEditController2_iid,
      vst3::IPluginFactory_iid, vst3::IAudioPresentationLatency_iid, vst3::IPlugView_iid,
  };
  for (const vst3::TUID& iid : refused) {
    vst3::tresult r;
    EXPECT_EQ(queryRaw(reinterpret_cast<vst3::FUnknown*>(controller.get()), iid, &r), nullptr);
    EXPECT_EQ(r, vst3::kNoInterface);
  }
  // The component and controller references remain. A refused query must not add one, since the
  // host gets no pointer to release it through.
  EXPECT_EQ(RefCountOf(c.get()), 2u);
}

TEST(ComponentObject, UnitInfoOfTheFactoryProgramsSharesTheCount) {
  Ref<vst3::IComponent> c = newInstance();
  Ref<vst3::IAudioProcessor> audio = Query<vst3::IAudioProcessor>(c.get());
  vst3::tresult r;
  // The plug-in offers factory programs, so the unit is there, reachable
  // from every face.
  void* obj = queryRaw(reinterpret_cast<vst3::FUnknown*>(audio.get()), vst3::IUnitInfo_iid, &r);
  ASSERT_EQ(r, vst3::kResultOk);
  auto* unit = static_cast<vst3::IUnitInfo*>(obj);
  EXPECT_EQ(unit->vtbl->getProgramListCount(unit), 1);
  // The references are `c`, `audio` and the raw `obj`, which no `Ref` owns and which is released
  // by hand below.
  EXPECT_EQ(RefCountOf(c.get()), 3u);
  EXPECT_EQ(RefCountOf(unit), 3u);
  // Its own queries go to the component.
  void* back = queryRaw(reinterpret_cast<vst3::FUnknown*>(unit), vst3::IComponent_iid, &r);
  ASSERT_EQ(r, vst3::kResultOk);
  EXPECT_EQ(back, c.get());
  // The query for `back` made the count 4. This call returns that reference through `c`, leaving
  // 3, and the release through `unit` leaves 2, the ones `c` and `audio` still own.
  c->vtbl->release(c.get());
  EXPECT_EQ(unit->vtbl->release(unit), 2u);
  EXPECT_EQ(RefCountOf(c.get()), 2u);
}

// `Detach` hands the references over to the test, so each needs one manual release. The component
// pointer goes first, to show that the object stays alive while the audio and controller pointers
// still hold it. After the count reaches 0 none of the three pointers may be used.
TEST(ComponentObject, ReleasingEveryReferenceFromAnyFaceDestroysOnlyThatInstance) {
  Ref<vst3::IComponent> keep = newInstance();
  Ref<vst3::IComponent> c = newInstance();
  auto* audio = Query<vst3::IAudioProcessor>(c.get()).Detach();
  auto* controller = Query<vst3::IEditController>(c.get()).Detach();
  vst3::IComponent* raw = c.Detach();
  EXPECT_EQ(raw->vtbl->release(raw), 2u);
  EXPECT_EQ(audio->vtbl->release(audio), 1u);
  EXPECT_EQ(controller->vtbl->release(controller), 0u);
  // The other instance is untouched.
  EXPECT_EQ(keep->vtbl->getBusCount(keep.get(), vst3::kAudio, vst3::kInput), 1);
  EXPECT_EQ(keep->vtbl->initialize(keep.get(), nullptr), vst3::kResultOk);
}

// The handler starts with its own single reference. Setting it on the controller makes 2, and
// setting null gives that one back. It is then set again and left in place, so that the drop back
// to 1 after the block can come only from destroying the instance.
TEST(ComponentObject, FinalReleaseDropsTheHostHandler) {
  testhost::ComponentHandler handler;
  {
    Ref<vst3::IComponent> c = newInstance();
    Ref<vst3::IEditController> controller = Query<vst3::IEditController>(c.get());
    ASSERT_EQ(controller->vtbl->setComponentHandler(controller.get(), handler.get()),
              vst3::kResultOk);
    EXPECT_EQ(handler.RefCount(), 2u);
    ASSERT_EQ(controller->vtbl->setComponentHandler(controller.get(), nullptr), vst3::kResultOk);
    EXPECT_EQ(handler.RefCount(), 1u);
    ASSERT_EQ(controller->vtbl->setComponentHandler(controller.get(), handler.get()),
              vst3::kResultOk);
  }
  EXPECT_EQ(handler.RefCount(), 1u);
  // A count of 1 alone could hide a release too many that was balanced elsewhere, so the handler
  // is also asked whether it was ever over-released.
  EXPECT_FALSE(handler.OverReleased());
}

TEST(ComponentObject, NoSeparateControllerClassOrRouting) {
  Ref<vst3::IComponent> c = newInstance();
  uint8_t cid[16];
  // The fill pattern shows whether the refused call wrote to the output: the first and last bytes
  // must still hold it.
  std::memset(cid, 0xAB, sizeof cid);
  EXPECT_EQ(c->vtbl->getControllerClassId(c.get(), cid), vst3::kNotImplemented);
  EXPECT_EQ(cid[0], 0xAB);
  EXPECT_EQ(cid[15], 0xAB);
  vst3::RoutingInfo in{}, out{};
  EXPECT_EQ(c->vtbl->getRoutingInfo(c.get(), &in, &out), vst3::kNotImplemented);
  Ref<vst3::IEditController> controller = Query<vst3::IEditController>(c.get());
  // The controller is the same object as the component, yet a host may run these two calls on it
  // separately, so they must succeed even though the component was never initialized.
  EXPECT_EQ(controller->vtbl->initialize(controller.get(), nullptr), vst3::kResultOk);
  EXPECT_EQ(controller->vtbl->terminate(controller.get()), vst3::kResultOk);
  // The plug-in's editor is the view named "editor" and no other.
  auto view = Ref<vst3::IPlugView>::Adopt(controller->vtbl->createView(controller.get(), "editor"));
  EXPECT_NE(view.get(), nullptr);
  EXPECT_EQ(controller->vtbl->createView(controller.get(), "Editor"), nullptr);
  EXPECT_EQ(controller->vtbl->createView(controller.get(), nullptr), nullptr);
}

// The object's fields in their fixed order: the component's table, four
// sub-records that each start with their table and lead back to the object,
// then the shared count and the instance handle. A copy taken before the
// final release goes on calling the module's tables with the handle it
// carries, which is how a stale or zero handle reaches the entry points.
struct ObjectImage {
  // An interface pointer handed to the host is the address of one of these: the table pointer must
  // come first, since callers read it there, and the second field leads back to the whole object.
  struct Face {
    const void* vtbl;
    ObjectImage* object;
  };
  // The test copies a live object over this struct byte for byte, so a field added, removed or
  // reordered in the module's object has to be mirrored here.
  const void* vtbl;
  Face audio, controller, midi;
  // Unlike the other sub-records this one keeps its own copy of the handle, so both copies must be
  // changed together.
  struct {
    const void* vtbl;
    ObjectImage* owner;
    uintptr_t handle;
  } programs;
  int32_t refCount;
  uintptr_t handle;
  Face requirements;

  // Points the sub-records at this copy and gives it `h`.
  void Use(uintptr_t h) {
    // A copied image still has back-pointers to the original object, which is freed by the time
    // the image is used. Redirecting all five keeps the module's entry points inside this copy.
    audio.object = controller.object = midi.object = programs.owner = requirements.object = this;
    programs.handle = handle = h;
  }
  // These accessors add no reference. The image lives on the test's stack and carries a copied
  // count, so `release` must not be called through them.
  vst3::IComponent* Component() { return reinterpret_cast<vst3::IComponent*>(this); }
  vst3::IAudioProcessor* Audio() { return reinterpret_cast<vst3::IAudioProcessor*>(&audio); }
  vst3::IEditController* Controller() {
    return reinterpret_cast<vst3::IEditController*>(&controller);
  }
  vst3::IMidiMapping* Midi() { return reinterpret_cast<vst3::IMidiMapping*>(&midi); }
  vst3::IUnitInfo* Unit() { return reinterpret_cast<vst3::IUnitInfo*>(&programs); }
  vst3::IProcessContextRequirements* Requirements() {
    return reinterpret_cast<vst3::IProcessContextRequirements*>(&requirements);
  }
};

// Takes the image while the object is alive, lets the block's end destroy the object, then calls
// nearly the whole interface through the image, first with the handle that has just been released
// and then with 0. Each call must give its failure value without crashing.
TEST(ComponentObject, CallsWithAReleasedOrZeroHandleFailQuietly) {
  ObjectImage image;
  uintptr_t released = 0;
  {
    Ref<vst3::IComponent> c = newInstance();
    ASSERT_TRUE(c);
    Ref<vst3::IUnitInfo> unit = Query<vst3::IUnitInfo>(c.get());
    ASSERT_TRUE(unit);
    std::memcpy(&image, c.get(), sizeof image);
    // Checks the assumed layout before relying on it: the back-pointer read from the copy must be
    // the address of the object it was copied from.
    ASSERT_EQ(static_cast<void*>(image.audio.object), static_cast<void*>(c.get()));
    // The unit handed out sits where the image says.
    ASSERT_EQ(reinterpret_cast<char*>(unit.get()) - reinterpret_cast<char*>(c.get()),
              reinterpret_cast<char*>(&image.programs) - reinterpret_cast<char*>(&image));
    // A live handle is never 0, which makes 0 in the loop below a case of its own and not a repeat
    // of a valid handle.
    ASSERT_GE(image.handle, 1u);
    ASSERT_EQ(image.programs.handle, image.handle);
    released = image.handle;
  }

  // Real host objects and filled-in records are passed along, so a failure below comes from the
  // handle and not from a null argument. Their call and reference counts also show whether the
  // module touched them.
  testhost::ComponentHandler handler;
  testhost::MemoryStream stream;
  vst3::ProcessSetup setup = testhost::MakeSetup(48000, 512);
  vst3::ProcessData data{};
  vst3::SpeakerArrangement stereo = vst3::SpeakerArr::kStereo;
  vst3::BusInfo bus{};
  vst3::ParameterInfo param{};
  vst3::ProgramListInfo list{};
  vst3::UnitInfo unitInfo{};
  vst3::String128 text = {u'1', 0};
  vst3::ParamValue value = 0;
  vst3::ParamID mapped = 0;
  for (uintptr_t h : {released, uintptr_t{0}}) {
    image.Use(h);
    SCOPED_TRACE(h);
    // Capturing has to be ended in the same pass, as gtest allows one stderr capture at a time.
    // The checks up to that point are EXPECT, because an ASSERT that returned early would leave
    // the capture open.
    testing::internal::CaptureStderr();

    vst3::IComponent* c = image.Component();
    EXPECT_EQ(c->vtbl->initialize(c, nullptr), vst3::kResultFalse);
    EXPECT_EQ(c->vtbl->setIoMode(c, vst3::kSimple), vst3::kResultFalse);
    // Calls that return a count instead of a result code have no way to report failure, so they
    // answer 0 and a host loops over nothing.
    EXPECT_EQ(c->vtbl->getBusCount(c, vst3::kAudio, vst3::kInput), 0);
    EXPECT_EQ(c->vtbl->getBusInfo(c, vst3::kAudio, vst3::kInput, 0, &bus), vst3::kResultFalse);
    EXPECT_EQ(c->vtbl->activateBus(c, vst3::kAudio, vst3::kInput, 0, 1), vst3::kResultFalse);
    EXPECT_EQ(c->vtbl->setActive(c, 1), vst3::kResultFalse);
    EXPECT_EQ(c->vtbl->setState(c, stream.get()), vst3::kResultFalse);
    EXPECT_EQ(c->vtbl->getState(c, stream.get()), vst3::kResultFalse);
    EXPECT_EQ(c->vtbl->terminate(c), vst3::kResultFalse);

    vst3::IAudioProcessor* a = image.Audio();
    EXPECT_EQ(a->vtbl->setBusArrangements(a, &stereo, 1, &stereo, 1), vst3::kResultFalse);
    EXPECT_EQ(a->vtbl->getBusArrangement(a, vst3::kInput, 0, &stereo), vst3::kResultFalse);
    EXPECT_EQ(a->vtbl->canProcessSampleSize(a, vst3::kSample32), vst3::kResultFalse);
    EXPECT_EQ(a->vtbl->getLatencySamples(a), 0u);
    EXPECT_EQ(a->vtbl->setupProcessing(a, &setup), vst3::kResultFalse);
    EXPECT_EQ(a->vtbl->setProcessing(a, 1), vst3::kResultFalse);
    EXPECT_EQ(a->vtbl->process(a, &data), vst3::kResultFalse);
    // A live instance answers `kInfiniteTail` here, so 0 shows that the fallback was taken.
    EXPECT_EQ(a->vtbl->getTailSamples(a), 0u);

    vst3::IEditController* e = image.Controller();
    EXPECT_EQ(e->vtbl->setComponentState(e, stream.get()), vst3::kResultFalse);
    EXPECT_EQ(e->vtbl->setState(e, stream.get()), vst3::kResultFalse);
    EXPECT_EQ(e->vtbl->getState(e, stream.get()), vst3::kResultFalse);
    EXPECT_EQ(e->vtbl->getParameterCount(e), 0);
    EXPECT_EQ(e->vtbl->getParameterInfo(e, 0, &param), vst3::kResultFalse);
    EXPECT_EQ(e->vtbl->getParamStringByValue(e, 0, 0.5, text), vst3::kResultFalse);
    EXPECT_EQ(e->vtbl->getParamValueByString(e, 0, text, &value), vst3::kResultFalse);
    // Conversions hand the value back unchanged.
    EXPECT_EQ(e->vtbl->normalizedParamToPlain(e, 0, 0.25), 0.25);
    EXPECT_EQ(e->vtbl->plainParamToNormalized(e, 0, 0.25), 0.25);
    EXPECT_EQ(e->vtbl->getParamNormalized(e, 0), 0.0);
    EXPECT_EQ(e->vtbl->setParamNormalized(e, 0, 0.5), vst3::kResultFalse);
    EXPECT_EQ(e->vtbl->setComponentHandler(e, handler.get()), vst3::kResultFalse);

    // Reached through the image's own sub-record, because a query for this interface is refused.
    vst3::IMidiMapping* m = image.Midi();
    EXPECT_EQ(m->vtbl->getMidiControllerAssignment(m, 0, 0, 7, &mapped), vst3::kResultFalse);

    vst3::IUnitInfo* u = image.Unit();
    EXPECT_EQ(u->vtbl->getProgramListCount(u), 0);
    EXPECT_EQ(u->vtbl->getProgramListInfo(u, 0, &list), vst3::kResultFalse);
    EXPECT_EQ(u->vtbl->getUnitInfo(u, 0, &unitInfo), vst3::kResultFalse);
    EXPECT_EQ(u->vtbl->getProgramName(u, 0, 0, text), vst3::kResultFalse);

    vst3::IProcessContextRequirements* q = image.Requirements();
    EXPECT_EQ(q->vtbl->getProcessContextRequirements(q), 0u);

    // Nothing is logged, and nothing reached the host's objects.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(handler.RefCount(), 1u);
    EXPECT_EQ(stream.ReadCalls() + stream.WriteCalls() + stream.SeekCalls() + stream.TellCalls(),
              0);
  }
}

// Gives each test a fresh instance that is not yet initialized; tests that need `initialize` call
// it themselves. A failed ASSERT in `SetUp` makes gtest skip the test body, so the bodies can use
// both pointers unchecked.
class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    component = newInstance();
    ASSERT_TRUE(component);
    audio = Query<vst3::IAudioProcessor>(component.get());
    ASSERT_TRUE(audio);
  }
  // Borrowed pointers, valid as long as the fixture's references below are held.
  vst3::IComponent* c() { return component.get(); }
  vst3::IAudioProcessor* a() { return audio.get(); }

  Ref<vst3::IComponent> component;
  Ref<vst3::IAudioProcessor> audio;
};

// A host may inspect the buses of an instance it has just created, but activating one changes
// state and has to wait for `initialize`.
TEST_F(Lifecycle, BusesAnswerBeforeInitializeButCannotBeActivated) {
  EXPECT_EQ(c()->vtbl->getBusCount(c(), vst3::kAudio, vst3::kInput), 1);
  EXPECT_EQ(c()->vtbl->getBusCount(c(), vst3::kAudio, vst3::kOutput), 1);
  EXPECT_EQ(c()->vtbl->activateBus(c(), vst3::kAudio, vst3::kInput, 0, 1), vst3::kResultFalse);
}

// The order is the contract: initialize, set up, activate, start processing, then stop and
// deactivate in reverse. Setup comes before activation because it is meant for the inactive state.
TEST_F(Lifecycle, HostSequenceSucceedsStepByStep) {
  vst3::ProcessSetup setup = testhost::MakeSetup(44100, 512);
  EXPECT_EQ(c()->vtbl->initialize(c(), nullptr), vst3::kResultOk);
  EXPECT_EQ(c()->vtbl->setIoMode(c(), vst3::kAdvanced), vst3::kResultOk);
  EXPECT_EQ(a()->vtbl->canProcessSampleSize(a(), vst3::kSample32), vst3::kResultOk);
  EXPECT_EQ(a()->vtbl->setupProcessing(a(), &setup), vst3::kResultOk);
  EXPECT_EQ(c()->vtbl->setActive(c(), 1), vst3::kResultOk);
  EXPECT_EQ(a()->vtbl->setProcessing(a(), 1), vst3::kResultOk);
  EXPECT_EQ(a()->vtbl->getLatencySamples(a()), 0u);
  // The processor promises no tail: -1 reaches the host as the infinite tail.
  EXPECT_EQ(a()->vtbl->getTailSamples(a()), vst3::kInfiniteTail);
  EXPECT_EQ(a()->vtbl->setProcessing(a(), 0), vst3::kResultOk);
  EXPECT_EQ(c()->vtbl->setActive(c(), 0), vst3::kResultOk);
  // setupProcessing may be repeated while inactive; block size 0 keeps the
  // previous one.
  setup.maxSamplesPerBlock = 0;
  EXPECT_EQ(a()->vtbl->setupProcessing(a(), &setup), vst3::kResultOk);
  EXPECT_EQ(c()->vtbl->terminate(c()), vst3::kResultOk);
  // A second `terminate` in a row must succeed as well, so a host that tears down twice gets no
  // error.
  EXPECT_EQ(c()->vtbl->terminate(c()), vst3::kResultOk);
}

TEST_F(Lifecycle, BusInfoOfTheStereoLayout) {
  ASSERT_EQ(c()->vtbl->initialize(c(), nullptr), vst3::kResultOk);
  const struct {
    vst3::BusDirection dir;
    const char* name;
  } buses[] = {{vst3::kInput, "Stereo In"}, {vst3::kOutput, "Stereo Out"}};
  for (const auto& b : buses) {
    vst3::BusInfo info;
    // Starting from a filled record instead of zeros exposes a field the module forgot to write,
    // even one whose right value is 0.
    std::memset(&info, 0xAB, sizeof info);
    ASSERT_EQ(c()->vtbl->getBusInfo(c(), vst3::kAudio, b.dir, 0, &info), vst3::kResultOk);
    EXPECT_EQ(info.mediaType, vst3::kAudio);
    EXPECT_EQ(info.direction, b.dir);
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(testhost::Utf8(info.name), b.name);
    EXPECT_EQ(info.busType, vst3::kMain);
    EXPECT_EQ(info.flags, vst3::BusInfo::kDefaultActive);
  }
  vst3::BusInfo info{};
  // There is one bus per direction, so index 1 is the first one out of range. The event bus and
  // the null record are refused likewise.
  EXPECT_EQ(c()->vtbl->getBusInfo(c(), vst3::kAudio, vst3::kOutput, 1, &info), vst3::kResultFalse);
  EXPECT_EQ(c()->vtbl->getBusInfo(c(), vst3::kEvent, vst3::kInput, 0, &info), vst3::kResultFalse);
  EXPECT_EQ(c()->vtbl->getBusInfo(c(), vst3::kAudio, vst3::kInput, 0, nullptr), vst3::kResultFalse);
  EXPECT_EQ(c()->vtbl->getBusCount(c(), vst3::kEvent, vst3::kInput), 0);
  EXPECT_EQ(c()->vtbl->getBusCount(c(), vst3::kEvent, vst3::kOutput), 0);
  EXPECT_EQ(c()->vtbl->getBusCount(c(), 2, vst3::kInput), 0);
}

TEST_F(Lifecycle, ActivatesOnlyDeclaredBuses) {
  ASSERT_EQ(c()->vtbl->initialize(c(), nullptr), vst3::kResultOk);
  // The output bus is switched off and on again, so both directions of the change are covered on a
  // bus that exists.
  EXPECT_EQ(c()->vtbl->activateBus(c(), vst3::kAudio, vst3::kOutput, 0, 0), vst3::kResultOk);
  EXPECT_EQ(c()->vtbl->activateBus(c(), vst3::kAudio, vst3::kOutput, 0, 1), vst3::kResultOk);
  EXPECT_EQ(c()->vtbl->activateBus(c(), vst3::kAudio, vst3::kOutput, 1, 1), vst3::kResultFalse);
  EXPECT_EQ(c()->vtbl->activateBus(c(), vst3::kEvent, vst3::kInput, 0, 1), vst3::kResultFalse);
}

// The refused cases each change one thing from the accepted stereo pair. The last two guard the
// module's reads: a negative count must not be taken as a length, and a count of 1 with a null
// array must not be followed.
TEST_F(Lifecycle, AcceptsOnlyTheStereoArrangement) {
  vst3::SpeakerArrangement stereo = vst3::SpeakerArr::kStereo;
  vst3::SpeakerArrangement mono = vst3::SpeakerArr::kMono;
  vst3::SpeakerArrangement two[] = {stereo, stereo};
  const struct {
    const char* name;
    vst3::SpeakerArrangement* ins;
    int32_t numIns;
    vst3::SpeakerArrangement* outs;
    int32_t numOuts;
    vst3::tresult want;
  } cases[] = {
      {"stereo", &stereo, 1, &stereo, 1, vst3::kResultOk},
      {"mono input", &mono, 1, &stereo, 1, vst3::kResultFalse},
      {"mono output", &stereo, 1, &mono, 1, vst3::kResultFalse},
      {"two inputs", two, 2, &stereo, 1, vst3::kResultFalse},
      {"no outputs", &stereo, 1, nullptr, 0, vst3::kResultFalse},
      {"negative count", &stereo, -1, &stereo, 1, vst3::kResultFalse},
      {"count without array", nullptr, 1, &stereo, 1, vst3::kResultFalse},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(a()->vtbl->setBusArrangements(a(), tc.ins, tc.numIns, tc.outs, tc.numOuts), tc.want)
        << tc.name;
  }
  vst3::SpeakerArrangement arr = 0;
  ASSERT_EQ(a()->vtbl->getBusArrangement(a(), vst3::kInput, 0, &arr), vst3::kResultOk);
  // Stereo is the left speaker's bit 1 plus the right one's bit 2, hence 3. Read after the refused
  // requests, it also shows that none of them changed the arrangement.
  EXPECT_EQ(arr, 3u);
  ASSERT_EQ(a()->vtbl->getBusArrangement(a(), vst3::kOutput, 0, &arr), vst3::kResultOk);
  EXPECT_EQ(arr, 3u);
  // An arbitrary marker: the refused call for bus 1 must leave the caller's variable as it was.
  arr = 77;
  EXPECT_EQ(a()->vtbl->getBusArrangement(a(), vst3::kInput, 1, &arr), vst3::kResultFalse);
  EXPECT_EQ(arr, 77u);
  EXPECT_EQ(a()->vtbl->getBusArrangement(a(), vst3::kInput, 0, nullptr), vst3::kResultFalse);
}

TEST_F(Lifecycle, OnlyThirtyTwoBitSamples) {
  EXPECT_EQ(a()->vtbl->canProcessSampleSize(a(), vst3::kSample32), vst3::kResultOk);
  EXPECT_EQ(a()->vtbl->canProcessSampleSize(a(), vst3::kSample64), vst3::kResultFalse);
  // 7 is neither of the two defined sample sizes, so an unknown value must be refused rather than
  // treated as 32 bit.
  EXPECT_EQ(a()->vtbl->canProcessSampleSize(a(), 7), vst3::kResultFalse);
}

TEST_F(Lifecycle, SetupWithoutARecordIsRefused) {
  EXPECT_EQ(a()->vtbl->setupProcessing(a(), nullptr), vst3::kResultFalse);
}

}  // namespace

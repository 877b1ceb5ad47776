// The edit-controller face of an instance through its framework entry
// points, with a processor of our own and a recording host handler.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/param/builder.h"
#include "framework/plugin/base_processor.h"
#include "framework/plugin/editor_parameters.h"
#include "framework/vst3/component.h"
#include "framework/vst3/editor_parameters.h"
#include "framework/vst3/entry_points.h"
#include "framework/vst3/handler_double_test.h"
#include "framework/vst3/helpers.h"
#include "framework/vst3/registry.h"
#include "framework/vst3/wrapper.h"

namespace tessel::plugin {
namespace {

using testing::Handler;

// Keeps a list of the changes the controller reports, so that a test can tell a stored value from
// a reported one.
class ControlledProcessor : public BaseProcessor, public ControllerParameterProcessor {
 public:
  // Gain covers -24 to 24, so its default of 0 normalizes to 24/48 = 0.5. The second name is
  // longer than a host string can hold. Steps has 4 steps, hence five values, and one step is 0.25
  // normalized.
  ControlledProcessor() {
    (void)Parameters().Add(
        param::New(0, "Gain").Unit("dB").Range(-24, 24).Default(0).TryBuild().param);
    (void)Parameters().Add(param::New(1, std::string(200, 'T')).ShortName("T").TryBuild().param);
    (void)Parameters().Add(param::New(2, "Steps").Range(0, 4).Steps(4).TryBuild().param);
  }
  void ControllerParameterChanged(uint32_t id, double v) override { changes.push_back({id, v}); }
  std::vector<std::pair<uint32_t, double>> changes;
};

// One registered instance, released at the end of the test.
template <class P>
struct Registered {
  // The raw pointers are taken before each move, because ownership goes from the processor to the
  // component and on to the wrapper. The component learns its wrapper before it is registered, so
  // no call through the handle finds it without one.
  Registered() {
    auto p = std::make_unique<P>();
    processor = p.get();
    auto component = std::make_unique<componentImpl>(std::move(p));
    impl = component.get();
    wrapper = std::make_shared<componentWrapper>(std::move(component));
    impl->setWrapper(wrapper.get());
    handle = registerComponent(wrapper);
  }
  // This releases the handle only; the shared wrapper member keeps the instance itself alive until
  // the members are destroyed. A test that released the handle earlier makes this a second
  // release.
  ~Registered() { FwReleaseComponent(handle); }

  P* processor;
  componentImpl* impl;
  std::shared_ptr<componentWrapper> wrapper;
  Handle handle;
};

class ControllerTest : public ::testing::Test {
 protected:
  Registered<ControlledProcessor> inst;
  // Must stay below inst, since members are initialized in declaration order and this one reads
  // inst.handle.
  Handle h = inst.handle;
};

TEST_F(ControllerTest, ParameterInfoIsFilledFromTheRegistry) {
  EXPECT_EQ(FwEditControllerGetParameterCount(h), 3);
  vst3::ParameterInfo info;
  // The struct starts out full of 0x55 bytes, so a field that the call does not write cannot pass
  // for a correct zero.
  std::memset(&info, 0x55, sizeof info);
  ASSERT_EQ(FwEditControllerGetParameterInfo(h, 0, &info), vst3::kResultOk);
  EXPECT_EQ(info.id, 0u);
  EXPECT_EQ(takeUTF16(info.title), "Gain");
  // No short name was given for Gain, and the title takes its place.
  EXPECT_EQ(takeUTF16(info.shortTitle), "Gain");
  EXPECT_EQ(takeUTF16(info.units), "dB");
  EXPECT_EQ(info.stepCount, 0);
  EXPECT_EQ(info.defaultNormalizedValue, 0.5);
  EXPECT_EQ(info.unitId, 0);
  EXPECT_EQ(info.flags, vst3::ParameterInfo::kCanAutomate);

  // A long title is cut to 127 units plus the terminator; the rest of the
  // field is left as it was.
  ASSERT_EQ(FwEditControllerGetParameterInfo(h, 1, &info), vst3::kResultOk);
  // The name has 200 characters, but a String128 holds 128 units, the last of which is the
  // terminator.
  EXPECT_EQ(takeUTF16(info.title), std::string(127, 'T'));
  EXPECT_EQ(info.title[127], 0);

  ASSERT_EQ(FwEditControllerGetParameterInfo(h, 2, &info), vst3::kResultOk);
  EXPECT_EQ(info.stepCount, 4);

  // With three parameters, index 3 is the first one out of range.
  EXPECT_EQ(FwEditControllerGetParameterInfo(h, 3, &info), vst3::kResultFalse);
  EXPECT_EQ(FwEditControllerGetParameterInfo(h, -1, &info), vst3::kResultFalse);
  EXPECT_EQ(FwEditControllerGetParameterInfo(h, 0, nullptr), vst3::kResultFalse);
}

TEST_F(ControllerTest, ValueTextConversionsBothWays) {
  vst3::String128 text{};
  ASSERT_EQ(FwEditControllerGetParamStringByValue(h, 2, 0.5, text), vst3::kResultOk);
  // 0.5 of the range 0 to 4 is 2, and in the other direction the text 3 becomes 3/4 = 0.75.
  EXPECT_EQ(takeUTF16(text), "2");
  // A null text buffer still counts as success here, whereas a null value pointer or a null input
  // text makes the reverse conversion fail.
  EXPECT_EQ(FwEditControllerGetParamStringByValue(h, 2, 0.5, nullptr), vst3::kResultOk);
  EXPECT_EQ(FwEditControllerGetParamStringByValue(h, 99, 0.5, text), vst3::kResultFalse);

  std::u16string three = u"3";
  double v = -1;
  ASSERT_EQ(FwEditControllerGetParamValueByString(h, 2, three.c_str(), &v), vst3::kResultOk);
  EXPECT_EQ(v, 0.75);
  // The -1 marks the output as untouched: text that cannot be parsed must leave the caller's value
  // as it was.
  v = -1;
  std::u16string junk = u"not a number";
  EXPECT_EQ(FwEditControllerGetParamValueByString(h, 2, junk.c_str(), &v), vst3::kResultFalse);
  EXPECT_EQ(v, -1);
  EXPECT_EQ(FwEditControllerGetParamValueByString(h, 99, three.c_str(), &v), vst3::kResultFalse);
  EXPECT_EQ(FwEditControllerGetParamValueByString(h, 2, three.c_str(), nullptr),
            vst3::kResultFalse);
  EXPECT_EQ(FwEditControllerGetParamValueByString(h, 2, nullptr, &v), vst3::kResultFalse);

  // Gain spans 48 dB from -24, so 0.75 * 48 - 24 = 12, and back (-12 + 24) / 48 = 0.25.
  EXPECT_EQ(FwEditControllerNormalizedParamToPlain(h, 0, 0.75), 12);
  EXPECT_EQ(FwEditControllerPlainParamToNormalized(h, 0, -12), 0.25);
  // Unknown IDs hand the input back.
  EXPECT_EQ(FwEditControllerNormalizedParamToPlain(h, 99, 0.3), 0.3);
  EXPECT_EQ(FwEditControllerPlainParamToNormalized(h, 99, 7), 7);
}

TEST_F(ControllerTest, SetParamNormalizedClampsIgnoresNonFiniteAndTellsTheProcessor) {
  const struct {
    double in;
    vst3::tresult result;
    double stored;
    // Says whether the processor hears of the change. Non-finite input returns kResultOk as well,
    // so only the stored value and the missing report show that it was ignored.
    bool reported;
  } cases[] = {
      {0.25, vst3::kResultOk, 0.25, true},
      {1.5, vst3::kResultOk, 1, true},
      {-3, vst3::kResultOk, 0, true},
      {std::nan(""), vst3::kResultOk, 0.4, false},
      {std::numeric_limits<double>::infinity(), vst3::kResultOk, 0.4, false},
      {-std::numeric_limits<double>::infinity(), vst3::kResultOk, 0.4, false},
  };
  for (const auto& c : cases) {
    // Each case starts from 0.4, a value that no clamped input produces, so finding 0.4 afterwards
    // means nothing was stored.
    inst.processor->Parameters().Get(0)->SetNormalized(0.4);
    inst.processor->changes.clear();
    EXPECT_EQ(FwEditControllerSetParamNormalized(h, 0, c.in), c.result) << c.in;
    EXPECT_EQ(FwEditControllerGetParamNormalized(h, 0), c.stored) << c.in;
    if (c.reported) {
      ASSERT_EQ(inst.processor->changes.size(), 1u) << c.in;
      // The processor gets the clamped value, not the host's: 1.5 arrives as 1 and -3 as 0.
      EXPECT_EQ(inst.processor->changes[0].second, c.stored) << c.in;
    } else {
      EXPECT_TRUE(inst.processor->changes.empty()) << c.in;
    }
  }
  EXPECT_EQ(FwEditControllerSetParamNormalized(h, 99, 0.5), vst3::kResultFalse);
  EXPECT_EQ(FwEditControllerGetParamNormalized(h, 99), 0);
}

TEST(ControllerUnknownInstanceTest, AnswersFallbacks) {
  // The handle outlives its instance: the inner scope ends with the release, and the number is
  // then used again as a stale one.
  Handle gone;
  {
    Registered<ControlledProcessor> inst;
    gone = inst.handle;
  }
  // Handle 0 and a released handle get the same answers. Conversions give the input back, counts
  // and values are 0, and calls that return a result code report kResultFalse.
  for (Handle h : {Handle{0}, gone}) {
    vst3::ParameterInfo info{};
    vst3::String128 text{};
    double v = 0;
    EXPECT_EQ(FwEditControllerGetParameterCount(h), 0);
    EXPECT_EQ(FwEditControllerGetParameterInfo(h, 0, &info), vst3::kResultFalse);
    EXPECT_EQ(FwEditControllerGetParamStringByValue(h, 0, 0.5, text), vst3::kResultFalse);
    EXPECT_EQ(FwEditControllerGetParamValueByString(h, 0, u"1", &v), vst3::kResultFalse);
    EXPECT_EQ(FwEditControllerNormalizedParamToPlain(h, 0, 0.3), 0.3);
    EXPECT_EQ(FwEditControllerPlainParamToNormalized(h, 0, 5), 5);
    EXPECT_EQ(FwEditControllerGetParamNormalized(h, 0), 0);
    EXPECT_EQ(FwEditControllerSetParamNormalized(h, 0, 0.5), vst3::kResultFalse);
    EXPECT_EQ(FwEditControllerSetComponentHandler(h, nullptr), vst3::kResultFalse);
    EXPECT_EQ(FwHasMIDIControllerMapping(h), 0);
    vst3::ParamID id = 0;
    EXPECT_EQ(FwGetMIDIControllerAssignment(h, 0, 0, 7, &id), vst3::kResultFalse);
  }
}

TEST(ComponentHandlerTest, SwappedHandlersAreReleasedAndTheLastOneAtFinalRelease) {
  Handler first, second;
  {
    Registered<ControlledProcessor> inst;
    ASSERT_EQ(FwEditControllerSetComponentHandler(inst.handle, first.get()), vst3::kResultOk);
    // One reference is the test's own and the second belongs to the instance's handler slot.
    EXPECT_EQ(first.refs(), 2);
    ASSERT_EQ(FwEditControllerSetComponentHandler(inst.handle, second.get()), vst3::kResultOk);
    EXPECT_EQ(first.refs(), 1);
    EXPECT_EQ(second.refs(), 2);
    // A null handler is a valid argument that empties the slot and releases what it held.
    ASSERT_EQ(FwEditControllerSetComponentHandler(inst.handle, nullptr), vst3::kResultOk);
    EXPECT_EQ(second.refs(), 1);
    ASSERT_EQ(FwEditControllerSetComponentHandler(inst.handle, first.get()), vst3::kResultOk);
    EXPECT_EQ(first.refs(), 2);
  }
  // The handler still in the slot was released together with the instance; only the test's
  // reference is left.
  EXPECT_EQ(first.refs(), 1);
}

class NotificationTest : public ::testing::Test {
 protected:
  // Handlers outlive the instance, which releases the one it holds last.
  Handler& handler(Handler::Options options = {}) { return handlers.emplace_back(options); }
  // An ASSERT in a helper leaves only the helper, so after a failure here the calling test goes on
  // without its handler.
  void use(Handler& handler) {
    ASSERT_EQ(FwEditControllerSetComponentHandler(h, handler.get()), vst3::kResultOk);
  }
  componentWrapper& w() { return *inst.wrapper; }

  // A deque, because tests keep references to earlier handlers while adding more, and emplace_back
  // on a deque does not move its elements. Declared before inst, so it is destroyed after it.
  std::deque<Handler> handlers;
  Registered<ControlledProcessor> inst;
  Handle h = inst.handle;
};

TEST_F(NotificationTest, EditsAndRestartsReachTheHandlerWithReferencesBalanced) {
  Handler& handler = this->handler();
  use(handler);
  w().notifyParamBeginEdit(2);
  w().notifyParamPerformEdit(2, 0.75);
  w().notifyParamEndEdit(2);
  w().notifyLatencyChanged();
  // The 8 is VST 3's restart flag for a changed latency.
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"beginEdit 2", "performEdit 2 0.750000",
                                                     "endEdit 2", "restartComponent 8"}));
  EXPECT_EQ(handler.refs(), 2);  // only the slot's own reference remains
}

TEST_F(NotificationTest, ProgramListChangeFallsBackToATitlesRestart) {
  // The list change goes to the unit handler first. If that refuses or does not exist, a restart
  // with flag 16, changed parameter titles, makes the host read the names again. The -1 stands for
  // the whole list rather than one program.
  const struct {
    const char* name;
    Handler::Options options;
    std::vector<std::string> want;
  } cases[] = {
      {"unit handler accepts", {}, {"notifyProgramListChange 4 -1"}},
      {"unit handler refuses",
       {.programListChange = vst3::kResultFalse},
       {"notifyProgramListChange 4 -1", "restartComponent 16"}},
      {"no unit handler", {.unitHandler = false}, {"restartComponent 16"}},
  };
  for (const auto& c : cases) {
    Handler& handler = this->handler(c.options);
    use(handler);
    w().notifyProgramListChanged(4);
    EXPECT_EQ(handler.calls, c.want) << c.name;
    // The count is back at 2 on each path, so the reference taken to reach the unit handler was
    // given back even when the call was refused.
    EXPECT_EQ(handler.refs(), 2) << c.name;
    // Empties the slot, so that the next case starts without this handler.
    ASSERT_EQ(FwEditControllerSetComponentHandler(h, nullptr), vst3::kResultOk);
  }
}

TEST_F(NotificationTest, MarkEditorDirtyNeedsAHandlerThatAcceptsSetDirty) {
  const struct {
    const char* name;
    std::optional<Handler::Options> options;  // none: no handler at all
    bool ok;
    std::vector<std::string> want;
  } cases[] = {
      {"accepting handler", Handler::Options{}, true, {"setDirty 1"}},
      {"refusing handler", Handler::Options{.setDirty = vst3::kResultFalse}, false, {"setDirty 1"}},
      {"no IComponentHandler2", Handler::Options{.handler2 = false}, false, {}},
      {"no handler", std::nullopt, false, {}},
  };
  for (const auto& c : cases) {
    // A handler is made even for the case that wants none. It is not installed, so its empty call
    // list and single reference can be checked like the others.
    Handler& handler = this->handler(c.options.value_or(Handler::Options{}));
    if (c.options) use(handler);
    Error err = w().markEditorDirty();
    EXPECT_EQ(err.ok(), c.ok) << c.name;
    if (!c.ok) {
      // A missing handler, a missing interface and a refusal all end in the same error, so the
      // caller need not tell them apart.
      EXPECT_TRUE(err.Is(ErrNotImplemented())) << c.name;
    }
    EXPECT_EQ(handler.calls, c.want) << c.name;
    EXPECT_EQ(handler.refs(), c.options ? 2 : 1) << c.name;
    ASSERT_EQ(FwEditControllerSetComponentHandler(h, nullptr), vst3::kResultOk);
  }
}

TEST_F(NotificationTest, WithoutAHandlerNotificationsAreDropped) {
  // The handler taken away before the notifications hears none of them, and
  // the one set after them is not given them late.
  Handler& before = handler();
  use(before);
  ASSERT_EQ(FwEditControllerSetComponentHandler(h, nullptr), vst3::kResultOk);
  // All five notifications run against an empty slot; they must neither fail nor be queued.
  w().notifyParamBeginEdit(0);
  w().notifyParamPerformEdit(0, 0.5);
  w().notifyParamEndEdit(0);
  w().notifyLatencyChanged();
  w().notifyProgramListChanged(0);
  Handler& after = handler();
  use(after);
  EXPECT_EQ(before.calls, std::vector<std::string>{});
  EXPECT_EQ(before.refs(), 1);
  EXPECT_EQ(after.calls, std::vector<std::string>{});
  // And the slot works again for the next one.
  w().notifyParamEndEdit(0);
  EXPECT_EQ(after.calls, std::vector<std::string>{"endEdit 0"});
}

TEST_F(NotificationTest, HandlerMayCallBackIntoThePlugInDuringANotification) {
  // Swapping the handler from inside beginEdit would deadlock if the
  // notification held the handler lock.
  Handler& first = handler();
  Handler& second = handler();
  first.onBeginEdit = [&] {
    EXPECT_EQ(FwEditControllerSetComponentHandler(h, second.get()), vst3::kResultOk);
    EXPECT_EQ(FwEditControllerSetParamNormalized(h, 0, 0.9), vst3::kResultOk);
  };
  use(first);
  w().notifyParamBeginEdit(0);
  // The reference the notification took kept the first handler alive until
  // it returned.
  EXPECT_EQ(first.refs(), 1);
  EXPECT_EQ(second.refs(), 2);
  // The value set from inside beginEdit was stored, so the nested call went through in full.
  EXPECT_EQ(FwEditControllerGetParamNormalized(h, 0), 0.9);
}

TEST_F(NotificationTest, EditorParametersStoreThroughTheControllerAndNotify) {
  Handler& handler = this->handler();
  use(handler);
  EditorParameters editor = instanceEditorParameters(inst.handle);
  ASSERT_TRUE(editor.BeginEdit(0).ok());
  // The 2 is clamped to 1 before it goes anywhere: the registry, the processor and the host
  // handler all see 1.
  ASSERT_TRUE(editor.PerformEdit(0, 2).ok());
  ASSERT_TRUE(editor.EndEdit(0).ok());
  EXPECT_EQ(FwEditControllerGetParamNormalized(h, 0), 1);
  EXPECT_EQ(inst.processor->changes.back(), (std::pair<uint32_t, double>{0, 1}));
  EXPECT_EQ(handler.calls,
            (std::vector<std::string>{"beginEdit 0", "performEdit 0 1.000000", "endEdit 0"}));

  handler.calls.clear();
  // An editor gets an error for a non-finite value, unlike a host, whose SetParamNormalized call
  // ignores it and succeeds. Neither these edits nor those of an unknown ID reach the handler.
  EXPECT_TRUE(editor.PerformEdit(0, std::nan("")).Is(ErrInvalidArgument()));
  EXPECT_TRUE(
      editor.PerformEdit(0, std::numeric_limits<double>::infinity()).Is(ErrInvalidArgument()));
  EXPECT_TRUE(editor.BeginEdit(99).Is(ErrInvalidArgument()));
  EXPECT_TRUE(editor.PerformEdit(99, 0.5).Is(ErrInvalidArgument()));
  EXPECT_TRUE(editor.EndEdit(99).Is(ErrInvalidArgument()));
  EXPECT_TRUE(handler.calls.empty());
  EXPECT_EQ(FwEditControllerGetParamNormalized(h, 0), 1);

  // Default-constructed editor parameters belong to no instance, so their edits fail instead of
  // being dropped silently.
  EditorParameters detached;
  EXPECT_TRUE(detached.BeginEdit(0).Is(ErrInvalidArgument()));
  EXPECT_TRUE(detached.PerformEdit(0, 0.5).Is(ErrInvalidArgument()));

  // Once the instance is released its edits fail, even while something
  // else still holds the record.
  FwReleaseComponent(h);
  EXPECT_TRUE(editor.BeginEdit(0).Is(ErrInvalidArgument()));
  EXPECT_TRUE(editor.PerformEdit(0, 0.5).Is(ErrInvalidArgument()));
  EXPECT_TRUE(editor.EndEdit(0).Is(ErrInvalidArgument()));
  EXPECT_TRUE(handler.calls.empty());
  // Read through the component directly, since the handle no longer resolves. The shared wrapper
  // keeps the component alive, and the refused edit has not changed the value.
  EXPECT_EQ(inst.impl->GetParamNormalized(0), 1);
}

TEST_F(ControllerTest, EditorEditsSucceedWithoutAHandler) {
  EditorParameters editor = instanceEditorParameters(inst.handle);
  EXPECT_TRUE(editor.BeginEdit(0).ok());
  // The handler is needed only to tell the host; without one the edit is still stored.
  EXPECT_TRUE(editor.PerformEdit(0, 0.3).ok());
  EXPECT_TRUE(editor.EndEdit(0).ok());
  EXPECT_EQ(FwEditControllerGetParamNormalized(h, 0), 0.3);
}

class MappingProcessor : public ControlledProcessor, public MIDIControllerMapper {
 public:
  MappingProcessor() {
    // The mapping is checked against the event input buses, so without this one bus 0 would not
    // exist and no assignment could succeed.
    buses.eventBuses.push_back(bus::Info::WithFlag(bus::MediaTypeEvent, bus::DirectionInput, 16,
                                                   "MIDI In", bus::TypeMain, true));
  }
  // Answers by controller number alone, whatever the bus and channel, so rejecting a bad bus or
  // channel is left to the caller. Controllers 10 and 11 give IDs that must not reach the host:
  // the reserved no-parameter ID and one that is not registered.
  std::optional<uint32_t> MIDIControllerAssignment(int32_t, int16_t, int16_t controller) override {
    switch (controller) {
      case 7:
        return 0;
      case 129:
        return 2;
      case 10:
        return vst3::kNoParamId;
      case 11:
        return 50;  // not registered
      default:
        return std::nullopt;
    }
  }
};

TEST(MIDIMappingTest, AssignmentsAreCheckedAgainstBusesRangesAndTheRegistry) {
  Registered<ControlledProcessor> plain;
  EXPECT_EQ(FwHasMIDIControllerMapping(plain.handle), 0);
  vst3::ParamID id = 1234;
  EXPECT_EQ(FwGetMIDIControllerAssignment(plain.handle, 0, 0, 7, &id), vst3::kResultFalse);

  Registered<MappingProcessor> inst;
  EXPECT_EQ(FwHasMIDIControllerMapping(inst.handle), 1);
  // The rows sit on the edges: channel 15 and controller 129 are the last ones accepted, 16 and
  // 130 the first refused. The rows with a bad bus or channel use controller 7, which the mapper
  // does assign, so the refusal comes from the range check.
  const struct {
    int32_t bus;
    int16_t channel;
    int16_t controller;
    vst3::tresult want;
    vst3::ParamID id;
  } cases[] = {
      {0, 0, 7, vst3::kResultOk, 0},      {0, 15, 129, vst3::kResultOk, 2},
      {0, 0, 130, vst3::kResultFalse, 0}, {0, 16, 7, vst3::kResultFalse, 0},
      {0, -1, 7, vst3::kResultFalse, 0},  {0, 0, -1, vst3::kResultFalse, 0},
      {-1, 0, 7, vst3::kResultFalse, 0},  {1, 0, 7, vst3::kResultFalse, 0},
      {0, 0, 10, vst3::kResultFalse, 0},  {0, 0, 11, vst3::kResultFalse, 0},
      {0, 0, 64, vst3::kResultFalse, 0},
  };
  for (const auto& c : cases) {
    vst3::ParamID got = 1234;
    EXPECT_EQ(FwGetMIDIControllerAssignment(inst.handle, c.bus, c.channel, c.controller, &got),
              c.want)
        << c.bus << " " << c.channel << " " << c.controller;
    // On failure the output keeps its 1234, so a rejected ID does not leak out through the
    // pointer.
    EXPECT_EQ(got, c.want == vst3::kResultOk ? c.id : 1234u);
  }
  // A null output is reported as kInvalidArgument, which sets it apart from the kResultFalse of a
  // controller without an assignment.
  EXPECT_EQ(FwGetMIDIControllerAssignment(inst.handle, 0, 0, 7, nullptr), vst3::kInvalidArgument);
}

}  // namespace
}  // namespace tessel::plugin

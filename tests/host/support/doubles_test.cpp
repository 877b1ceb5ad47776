// The host doubles themselves, where a mistake would hide a module's fault.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/component_handler.h"
#include "support/parameter_changes.h"
#include "support/plug_frame.h"
#include "support/ref.h"
#include "support/text.h"

namespace testhost {
namespace {

TEST(HostDoubles, FacesOfOneObjectShareOneCountAndOverReleaseIsCaught) {
  ComponentHandler handler;
  {
    Ref<vst3::IComponentHandler2> h2 = Query<vst3::IComponentHandler2>(handler.get());
    ASSERT_TRUE(h2);
    EXPECT_NE(static_cast<void*>(h2.get()), static_cast<void*>(handler.get()));
    EXPECT_EQ(handler.RefCount(), 2u);
    Ref<vst3::IComponentHandler2> copy = h2;
    EXPECT_EQ(RefCountOf(handler.get()), 3u);
  }
  EXPECT_EQ(handler.RefCount(), 1u);
  EXPECT_FALSE(handler.OverReleased());

  // A module releasing a reference it never took must not free the double.
  EXPECT_EQ(Release(handler.get()), 1u);
  EXPECT_TRUE(handler.OverReleased());
  EXPECT_EQ(handler.RefCount(), 1u);
}

TEST(HostDoubles, SwitchedOffInterfacesAreRefusedWithoutCountingAReference) {
  ComponentHandler plain({.offerHandler2 = false, .offerUnitHandler = false});
  PlugFrame noLoop({.offerRunLoop = false});
  const auto viaHandler = [&](const uint8_t* iid, void** out) {
    return plain.get()->vtbl->queryInterface(plain.get(), iid, out);
  };
  const auto viaFrame = [&](const uint8_t* iid, void** out) {
    return noLoop.get()->vtbl->queryInterface(noLoop.get(), iid, out);
  };
  struct Case {
    const char* name;
    std::function<vst3::tresult(const uint8_t*, void**)> query;
    HostObject* owner;
    const vst3::TUID& iid;
  };
  const Case cases[] = {
      {"handler2", viaHandler, &plain, vst3::IComponentHandler2::iid},
      {"unit handler", viaHandler, &plain, vst3::IUnitHandler::iid},
      {"run loop", viaFrame, &noLoop, vst3::IRunLoop::iid},
  };
  for (const Case& c : cases) {
    void* out = &out;
    EXPECT_EQ(c.query(c.iid.data(), &out), vst3::kNoInterface) << c.name;
    EXPECT_EQ(out, nullptr) << c.name;
    EXPECT_EQ(c.owner->RefCount(), 1u) << c.name;
  }
}

TEST(HostDoubles, ParameterChangesGroupPointsByIdAndReuseQueuesOnAdd) {
  ParameterChanges changes({{7, 0, 0.1}, {3, 4, 0.5}, {7, 16, 0.9}});
  vst3::IParameterChanges* c = changes.get();
  ASSERT_EQ(c->vtbl->getParameterCount(c), 2);
  vst3::IParamValueQueue* first = c->vtbl->getParameterData(c, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->vtbl->getParameterId(first), 7u);
  ASSERT_EQ(first->vtbl->getPointCount(first), 2);
  int32_t offset = -1;
  double value = -1;
  ASSERT_EQ(first->vtbl->getPoint(first, 1, &offset, &value), vst3::kResultOk);
  EXPECT_EQ(offset, 16);
  EXPECT_EQ(value, 0.9);
  EXPECT_EQ(c->vtbl->getParameterData(c, 2), nullptr);

  const vst3::ParamID id = 3;
  int32_t index = -1;
  EXPECT_EQ(c->vtbl->addParameterData(c, &id, &index), c->vtbl->getParameterData(c, 1));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(c->vtbl->getParameterCount(c), 2);
}

TEST(HostText, Utf16RoundTripKeepsSurrogatePairsAndStopsAtCapacity) {
  struct Case {
    std::string utf8;
    size_t units;
  };
  const Case cases[] = {{"Stereo In", 9}, {"Grüße", 5}, {"\xF0\x9F\x8E\xB8 bass", 7}, {"", 0}};
  for (const Case& c : cases) {
    const std::u16string u = Utf16(c.utf8);
    EXPECT_EQ(u.size(), c.units) << c.utf8;
    EXPECT_EQ(Utf8(u.c_str()), c.utf8);
  }
  // A field without terminator is read up to its capacity only.
  const char16_t full[3] = {u'a', u'b', u'c'};
  EXPECT_EQ(Utf8(full, 2), "ab");
  const char16_t lone[2] = {0xD83C, 0};
  EXPECT_EQ(Utf8(lone), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace testhost

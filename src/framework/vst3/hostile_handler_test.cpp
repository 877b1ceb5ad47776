// Component handlers of hosts that get the binary interface wrong: empty
// table slots, a queryInterface that answers success without a usable
// object, reference counts that answer nonsense. The notifications must not
// crash and must keep the references they take balanced.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "framework/param/builder.h"
#include "framework/plugin/base_processor.h"
#include "framework/vst3/component.h"
#include "framework/vst3/entry_points.h"
#include "framework/vst3/registry.h"
#include "framework/vst3/wrapper.h"
#include "vst3/controller.h"
#include "vst3/unit.h"

namespace tessel::plugin {
namespace {

struct Instance {
  Instance() {
    auto p = std::make_unique<BaseProcessor>();
    (void)p->Parameters().Add(param::New(0, "Gain").TryBuild().param);
    auto component = std::make_unique<componentImpl>(std::move(p));
    componentImpl* impl = component.get();
    wrapper = std::make_shared<componentWrapper>(std::move(component));
    impl->setWrapper(wrapper.get());
    handle = registerComponent(wrapper);
  }
  ~Instance() { FwReleaseComponent(handle); }
  std::shared_ptr<componentWrapper> wrapper;
  Handle handle;
};

// What the handler's queryInterface hands out for IComponentHandler2 and
// IUnitHandler.
enum class Answer { kNoInterface, kOkWithoutObject, kOkWithTablelessObject, kOkWithEmptySlots };

// A handler whose every slot can be left empty. Its reference count
// answers are nonsense on purpose (0 and all bits set); the calls are
// counted.
struct HostileHandler {
  vst3::IComponentHandler face{&table};
  vst3::IComponentHandlerVtbl table{};
  // The objects a query may hand out.
  vst3::IComponentHandler2 second{nullptr};
  vst3::IComponentHandler2Vtbl secondTable{};
  vst3::IUnitHandler unit{nullptr};
  vst3::IUnitHandlerVtbl unitTable{};
  Answer answer = Answer::kNoInterface;
  std::atomic<int> addRefs{0}, releases{0}, queries{0};

  static HostileHandler* of(void* self) { return reinterpret_cast<HostileHandler*>(self); }
  static vst3::uint32 addRef(void* self) {
    of(self)->addRefs.fetch_add(1);
    return 0;
  }
  static vst3::uint32 release(void* self) {
    of(self)->releases.fetch_add(1);
    return 0xFFFFFFFF;
  }
  static vst3::tresult query(void* self, const uint8_t* iid, void** obj) {
    HostileHandler* h = of(self);
    h->queries.fetch_add(1);
    *obj = nullptr;
    const bool two = std::memcmp(iid, vst3::IComponentHandler2::iid.data(), 16) == 0;
    const bool unit = std::memcmp(iid, vst3::IUnitHandler::iid.data(), 16) == 0;
    if (!two && !unit) return vst3::kNoInterface;
    switch (h->answer) {
      case Answer::kNoInterface: return vst3::kNoInterface;
      case Answer::kOkWithoutObject: return vst3::kResultOk;
      case Answer::kOkWithTablelessObject:
        h->second.vtbl = nullptr;
        h->unit.vtbl = nullptr;
        break;
      case Answer::kOkWithEmptySlots:
        // FUnknown slots only (so the reference can be given back), no
        // methods.
        h->secondTable = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
        h->unitTable = {nullptr, nullptr, nullptr, nullptr, nullptr};
        h->second.vtbl = &h->secondTable;
        h->unit.vtbl = &h->unitTable;
        break;
    }
    *obj = two ? static_cast<void*>(&h->second) : static_cast<void*>(&h->unit);
    return vst3::kResultOk;
  }

  // The slots are filled as asked: FUnknown ones or none.
  explicit HostileHandler(bool withUnknownSlots) {
    if (withUnknownSlots) table = {query, addRef, release, nullptr, nullptr, nullptr, nullptr};
  }
};

void notifyAll(componentWrapper& w) {
  w.notifyParamBeginEdit(0);
  w.notifyParamPerformEdit(0, 0.5);
  w.notifyParamEndEdit(0);
  w.notifyLatencyChanged();
  w.notifyProgramListChanged(0);
}

TEST(HostileHandlerTest, EmptySlotsAreSkipped) {
  // Not even addRef, release or queryInterface.
  HostileHandler handler(false);
  Instance inst;
  ASSERT_EQ(FwEditControllerSetComponentHandler(inst.handle, &handler.face), vst3::kResultOk);
  notifyAll(*inst.wrapper);
  EXPECT_TRUE(inst.wrapper->markEditorDirty().Is(ErrNotImplemented()));
  EXPECT_EQ(FwEditControllerSetComponentHandler(inst.handle, nullptr), vst3::kResultOk);
}

TEST(HostileHandlerTest, QueriesThatAnswerSuccessWithoutAUsableObjectCountAsNoInterface) {
  for (Answer answer : {Answer::kNoInterface, Answer::kOkWithoutObject,
                        Answer::kOkWithTablelessObject, Answer::kOkWithEmptySlots}) {
    SCOPED_TRACE(static_cast<int>(answer));
    HostileHandler handler(true);
    handler.answer = answer;
    {
      Instance inst;
      ASSERT_EQ(FwEditControllerSetComponentHandler(inst.handle, &handler.face), vst3::kResultOk);
      notifyAll(*inst.wrapper);
      EXPECT_TRUE(inst.wrapper->markEditorDirty().Is(ErrNotImplemented()));
      EXPECT_GT(handler.queries.load(), 0);
    }
    // Whatever the counts answered, every reference the instance took on
    // the handler itself was given back by its final release.
    EXPECT_EQ(handler.addRefs.load(), handler.releases.load());
  }
}

}  // namespace
}  // namespace tessel::plugin

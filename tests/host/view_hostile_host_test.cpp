// Plug frames and run loops of hosts that get the binary interface wrong,
// handed to the views of the view module (view/view_module.cpp): empty
// table slots, a queryInterface that answers success without a usable run
// loop, a run loop that cannot register or unregister timers. The view must
// not crash; a resize or a timer it cannot get is answered as a failure to
// the editor, and the view still goes away cleanly.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "support/module.h"
#include "support/ref.h"
#include "view/loaded_module.h"
#include "view/view_probe.h"
#include "vst3/vst3.h"

namespace {

using namespace viewprobe;
using testhost::Ref;
using vst3::kResultFalse;
using vst3::kResultOk;

void* const kParent = reinterpret_cast<void*>(uintptr_t{0x2a00017});

// What the frame's queryInterface hands out for IRunLoop.
enum class LoopAnswer { kLoop, kNoInterfaceSlot, kOkWithoutObject, kOkWithTablelessObject };

struct HostileFrame {
  vst3::IPlugFrame face{&table};
  vst3::IPlugFrameVtbl table{};
  vst3::IRunLoop loop{&loopTable};
  vst3::IRunLoopVtbl loopTable{};
  LoopAnswer answer = LoopAnswer::kLoop;
  int registered = 0;

  static HostileFrame* of(void* self) { return reinterpret_cast<HostileFrame*>(self); }
  static HostileFrame* ofLoop(void* self) {
    return reinterpret_cast<HostileFrame*>(static_cast<uint8_t*>(self) -
                                           offsetof(HostileFrame, loop));
  }
  static vst3::uint32 ref(void*) { return 1; }
  static vst3::tresult query(void* self, const uint8_t* iid, void** obj) {
    HostileFrame* f = of(self);
    *obj = nullptr;
    if (std::memcmp(iid, vst3::IRunLoop::iid.data(), 16) != 0) return vst3::kNoInterface;
    switch (f->answer) {
      case LoopAnswer::kOkWithoutObject: return kResultOk;
      case LoopAnswer::kOkWithTablelessObject: f->loop.vtbl = nullptr; break;
      default: break;
    }
    *obj = &f->loop;
    return kResultOk;
  }
  static vst3::tresult registerTimer(void* self, vst3::ITimerHandler*, vst3::TimerInterval) {
    ++ofLoop(self)->registered;
    return kResultOk;
  }

  // The frame's own slots are empty unless `unknown` (its FUnknown slots);
  // the run loop has FUnknown and registerTimer unless told otherwise.
  explicit HostileFrame(bool unknown) {
    if (unknown) table = {query, ref, ref, nullptr};
    loopTable = {nullptr, ref, ref, nullptr, nullptr, registerTimer, nullptr};
  }
};

class HostileFrames : public ::testing::Test {
 protected:
  void SetUp() override { symbol<ResetFunc>(kResetSymbol)(); }

  Ref<vst3::IPlugView> NewView() {
    Ref<vst3::IPluginFactory> factory = module().Factory();
    vst3::PClassInfo info{};
    EXPECT_EQ(factory->vtbl->getClassInfo(factory.get(), kFullEditor, &info), kResultOk);
    void* obj = nullptr;
    factory->vtbl->createInstance(factory.get(), reinterpret_cast<const char*>(info.cid.data()),
                                  reinterpret_cast<const char*>(vst3::IEditController::iid.data()),
                                  &obj);
    controller_ = Ref<vst3::IEditController>::Adopt(static_cast<vst3::IEditController*>(obj));
    return Ref<vst3::IPlugView>::Adopt(controller_->vtbl->createView(controller_.get(), "editor"));
  }
  int32_t StartTimer(std::string* text) {
    char msg[128];
    const int32_t n = symbol<StartTimerFunc>(kStartTimerSymbol)(0, 30'000'000, msg, sizeof msg);
    *text = msg;
    return n;
  }
  int32_t RequestResize() {
    char msg[128];
    return symbol<RequestResizeFunc>(kRequestResizeSymbol)(0, 600, 300, msg, sizeof msg);
  }

  Ref<vst3::IEditController> controller_;
};

TEST_F(HostileFrames, EmptySlotsAndUnusableRunLoopsGiveNoTimerAndNoCrash) {
  const struct {
    const char* name;
    bool frameUnknown;
    LoopAnswer answer;
    bool loopRegister;  // the run loop's registerTimer slot is filled
    bool timer;         // a timer can still be had
  } cases[] = {
      {"frame without any slot", false, LoopAnswer::kLoop, true, false},
      {"success without a run loop", true, LoopAnswer::kOkWithoutObject, true, false},
      {"run loop without a table", true, LoopAnswer::kOkWithTablelessObject, true, false},
      {"run loop without registerTimer", true, LoopAnswer::kLoop, false, false},
      {"run loop without unregisterTimer", true, LoopAnswer::kLoop, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    symbol<ResetFunc>(kResetSymbol)();
    HostileFrame frame(c.frameUnknown);
    frame.answer = c.answer;
    if (!c.loopRegister) frame.loopTable.registerTimer = nullptr;
    Ref<vst3::IPlugView> view = NewView();
    ASSERT_TRUE(view);
    ASSERT_EQ(view->vtbl->setFrame(view.get(), &frame.face), kResultOk);
    ASSERT_EQ(view->vtbl->attached(view.get(), kParent, vst3::kPlatformTypeX11EmbedWindowID),
              kResultOk);
    std::string text;
    const int32_t timer = StartTimer(&text);
    EXPECT_EQ(timer >= 0, c.timer) << text;
    EXPECT_EQ(frame.registered, c.timer ? 1 : 0);
    // Without a resizeView slot the request fails.
    EXPECT_NE(RequestResize(), 0);
    // Stopping (on removal) skips an empty unregisterTimer slot.
    EXPECT_EQ(view->vtbl->removed(view.get()), kResultOk);
    EXPECT_EQ(view->vtbl->setFrame(view.get(), nullptr), kResultOk);
    EXPECT_EQ(view.Reset(), 0u);
  }
}

}  // namespace

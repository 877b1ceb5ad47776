// Plug views of the view module (view/view_module.cpp) as a host sees them:
// creation, interface identity, the attachment states, input, sizes and
// their constraints, the content scale, resize requests and timers on the
// host's run loop, with the host played by the frame and run-loop doubles.
// The module's test editors need no window system.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/component_handler.h"
#include "support/module.h"
#include "support/plug_frame.h"
#include "support/ref.h"
#include "view/loaded_module.h"
#include "view/view_probe.h"
#include "vst3/vst3.h"

// Found by argument-dependent lookup from inside GoogleTest's comparisons.
namespace vst3 {
// All four edges count, so a rect that kept its size but lost its origin is unequal. The tests
// that expect a stored origin such as (10, 20) depend on this.
bool operator==(const ViewRect& a, const ViewRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
std::ostream& operator<<(std::ostream& os, const ViewRect& r) {
  return os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
}  // namespace vst3

namespace {

using namespace viewprobe;
using testhost::ComponentHandler;
using testhost::PlugFrame;
using testhost::Query;
using testhost::Ref;
using testhost::RefCountOf;
using testhost::RunLoop;
using vst3::kInvalidArgument;
using vst3::kNoInterface;
using vst3::kResultFalse;
using vst3::kResultOk;
using vst3::ViewRect;

constexpr int32_t kErrNotImplemented = -1;
constexpr int32_t kErrInvalidArgument = -2;
// The limits serve the overflow cases: an edge pair of kMin32 and kMax32 spans 4294967295, which
// no int32_t width can hold, while -1 to kMax32 - 1 spans exactly kMax32.
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr const char* kX11 = "X11EmbedWindowID";
// An opaque handle value that is not dereferenced here; the attachment test compares it as an
// integer with the parent the editor logged.
void* const kParent = reinterpret_cast<void*>(uintptr_t{0x2a00017});

// Taking a double lets a test write fractions: ms(1.5) is 1'500'000 ns. The cast cuts toward zero,
// so a product that falls a nanosecond short loses that nanosecond, which still leaves ms(16.001)
// above 16 ms.
constexpr int64_t ms(double v) { return static_cast<int64_t>(v * 1'000'000); }

// An answer of an editor's context call.
struct Answer {
  int32_t code;  // 0, a framework code or 1 (view_probe.h)
  std::string text;
};

// Tests drive the module from both ends: as the host through the interface tables, and as the
// editor through the exported probe functions. Editors are numbered from 0 after each Reset, so
// the default `editor = 0` means the first one made since then. Script changes must come before
// the view is created, because they shape editors created afterwards.
class ViewBridge : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  // The default script and no editors; for each case of a table.
  void Reset() { symbol<ResetFunc>(kResetSymbol)(); }

  // The edit controller of a new instance of class `cls`, kept to the end
  // of the test.
  vst3::IEditController* Controller(int32_t cls) {
    Ref<vst3::IPluginFactory> factory = module().Factory();
    vst3::PClassInfo info{};
    // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and so
    // compile only in functions returning void.
    EXPECT_EQ(factory->vtbl->getClassInfo(factory.get(), cls, &info), kResultOk);
    // Starts as null, so a creation that leaves it untouched gives a null controller, which
    // NewView turns into an empty view.
    void* obj = nullptr;
    factory->vtbl->createInstance(factory.get(), reinterpret_cast<const char*>(info.cid.data()),
                                  reinterpret_cast<const char*>(vst3::IEditController::iid.data()),
                                  &obj);
    // Adopt takes over the reference that createInstance handed out without adding another, so the
    // vector's entry is what keeps the instance alive until ReleaseControllers or the end of the
    // fixture.
    controllers_.push_back(
        Ref<vst3::IEditController>::Adopt(static_cast<vst3::IEditController*>(obj)));
    // The pointer is borrowed. Further calls may move the vector's entries, but the instance
    // itself stays where it is.
    return controllers_.back().get();
  }

  // The controller stays in controllers_, so dropping the returned view ends the view and its
  // editor but not the instance behind them. Tests that need the instance to go as well call
  // ReleaseControllers.
  Ref<vst3::IPlugView> NewView(int32_t cls = kFullEditor, const char* name = "editor") {
    vst3::IEditController* c = Controller(cls);
    if (c == nullptr) return {};
    return Ref<vst3::IPlugView>::Adopt(c->vtbl->createView(c, name));
  }

  // A reference into the module's own script, not a copy: assignments through it take effect at
  // once for the next editor that is created.
  Script& script() { return *symbol<ScriptFunc>(kScriptSymbol)(); }
  int32_t Editors() { return symbol<EditorCountFunc>(kEditorCountSymbol)(); }
  Log& log(int32_t editor = 0) {
    Log* l = symbol<LogFunc>(kLogSymbol)(editor);
    if (l == nullptr) {
      ADD_FAILURE() << "no editor " << editor;
      // ADD_FAILURE alone would let the function run on, and there is no Log to return a reference
      // to, so the process stops here.
      std::abort();
    }
    return *l;
  }
  // A snapshot by value, unlike log(): it has to be taken again after each host call to see new
  // counts.
  Traced traced() {
    Traced t{};
    symbol<TracedFunc>(kTracedSymbol)(&t);
    return t;
  }

  Answer RequestResize(int32_t width, int32_t height, int32_t editor = 0) {
    char msg[128];
    const int32_t code =
        symbol<RequestResizeFunc>(kRequestResizeSymbol)(editor, width, height, msg, sizeof msg);
    return {code, msg};
  }
  // The timer's number, or -1 with the error's text in *text.
  int32_t StartTimer(int64_t ns, std::string* text = nullptr, int32_t editor = 0) {
    char msg[128];
    const int32_t n = symbol<StartTimerFunc>(kStartTimerSymbol)(editor, ns, msg, sizeof msg);
    if (text != nullptr) *text = msg;
    return n;
  }
  void StopTimer(int32_t timer, int32_t editor = 0) {
    symbol<StopTimerFunc>(kStopTimerSymbol)(editor, timer);
  }
  Answer MarkDirty(int32_t editor = 0) {
    char msg[128];
    const int32_t code = symbol<MarkDirtyFunc>(kMarkDirtySymbol)(editor, msg, sizeof msg);
    return {code, msg};
  }
  // One gesture on the edit parameter through the editor's context: the
  // codes of BeginEdit, PerformEdit and EndEdit, as "0 0 0".
  std::string Edit(double value, int32_t editor = 0) {
    EditCodes c{};
    symbol<EditFunc>(kEditSymbol)(editor, kEditParameter, value, &c);
    // One string holds the whole gesture, so a test compares it with one literal: "0 0 -2" means
    // that BeginEdit and PerformEdit succeeded and EndEdit answered invalid argument.
    return std::to_string(c.begin) + " " + std::to_string(c.perform) + " " + std::to_string(c.end);
  }
  // The host lets go of every controller it created.
  void ReleaseControllers() { controllers_.clear(); }

  static ViewRect SizeOf(vst3::IPlugView* v) {
    // The odd start values make a getSize that reports success without writing the rect fail the
    // caller's comparison.
    ViewRect r{-7, -7, -7, -7};
    EXPECT_EQ(v->vtbl->getSize(v, &r), kResultOk);
    return r;
  }
  static vst3::tresult Attach(vst3::IPlugView* v) { return v->vtbl->attached(v, kParent, kX11); }

  // Every registered timer was unregistered exactly once and the run loop
  // holds nothing of ours any more.
  static void ExpectAllTimersStoppedOnce(PlugFrame& frame) {
    // Works from the run loop's full history and not just its active timers, so it can run after
    // the view and its timers are gone. With no registrations it passes trivially, which is why
    // some tests check their number first.
    RunLoop& loop = frame.runLoop();
    EXPECT_TRUE(loop.ActiveTimers().empty());
    for (const RunLoop::Timer& t : loop.TimerRegistrations()) {
      // Checked per handler, because the totals alone would also balance if one timer were
      // unregistered twice and another not at all.
      EXPECT_EQ(loop.UnregistrationsOf(t.handler), 1) << t.milliseconds << " ms";
    }
    // Catches the opposite error: an unregistration for a handler that was not in the
    // registrations.
    EXPECT_EQ(loop.TimerUnregistrations().size(), loop.TimerRegistrations().size());
    // The one reference left is the double's own; each running timer holds another.
    EXPECT_EQ(loop.RefCount(), 1u);
    EXPECT_FALSE(loop.OverReleased());
  }

 private:
  // As a member of the fixture this outlives the test body's locals. A controller that still
  // points to a local ComponentHandler must therefore drop it, or be released, before the test
  // body ends.
  std::vector<Ref<vst3::IEditController>> controllers_;
};

// --- creation and identity ---

TEST_F(ViewBridge, CreateViewGivesAViewOnlyForTheEditorNameAndAUsableEditor) {
  const struct {
    const char* name;
    int32_t cls;
    const char* viewName;
    // Carries overrides only: the loop reads noEditor and initial and ignores the other fields. An
    // initial size of 0 x 0 means the default stays.
    Script change;
    bool view;
  } cases[] = {
      {"editor", kFullEditor, "editor", {}, true},
      {"plain editor", kPlainEditor, "editor", {}, true},
      {"capital E", kFullEditor, "Editor", {}, false},
      {"null name", kFullEditor, nullptr, {}, false},
      {"no editor provider", kNoEditor, "editor", {}, false},
      {"provider makes none", kFullEditor, "editor", {.noEditor = true}, false},
      {"zero width", kFullEditor, "editor", {.initial = {0, 287}}, false},
      {"negative height", kFullEditor, "editor", {.initial = {543, -1}}, false},
      {"one pixel", kFullEditor, "editor", {.initial = {1, 1}}, true},
  };
  for (const auto& c : cases) {
    // Back to the default script and no editors, so a case inherits nothing from the one before
    // and log() means this case's editor.
    Reset();
    Script& s = script();
    if (c.change.noEditor) s.noEditor = true;
    // Either side being nonzero marks an override, so {0, 287} gets through as the zero-width
    // case.
    if (c.change.initial.width != 0 || c.change.initial.height != 0) s.initial = c.change.initial;
    vst3::IEditController* controller = Controller(c.cls);
    ASSERT_NE(controller, nullptr) << c.name;
    // The baseline is read before createView, so that both the reference a view takes and one
    // leaked by a refused creation show up against it.
    const uint32_t refs = RefCountOf(controller);
    Ref<vst3::IPlugView> view =
        Ref<vst3::IPlugView>::Adopt(controller->vtbl->createView(controller, c.viewName));
    EXPECT_EQ(static_cast<bool>(view), c.view) << c.name;
    if (!view) {
      EXPECT_EQ(RefCountOf(controller), refs) << c.name;
      // An editor that was made but refused is gone again.
      if (Editors() > 0) {
        // Asked only when an editor exists, since log() aborts the process for an editor that was
        // not made.
        EXPECT_TRUE(log().destroyed) << c.name;
      }
      continue;
    }
    // The view holds its controller until its last release.
    EXPECT_EQ(RefCountOf(controller), refs + 1) << c.name;
    EXPECT_EQ(SizeOf(view.get()), (ViewRect{0, 0, s.initial.width, s.initial.height})) << c.name;
    // Reset answers the count left after the release, so zero says that this was the view's last
    // reference.
    EXPECT_EQ(view.Reset(), 0u) << c.name;
    EXPECT_EQ(RefCountOf(controller), refs) << c.name;
    EXPECT_TRUE(log().destroyed) << c.name;
    EXPECT_EQ(log().removes, 0) << c.name;  // it was never attached
  }
}

TEST_F(ViewBridge, ScaleSupportIsOfferedOnlyForAScalableEditorAndSharesTheCount) {
  Ref<vst3::IPlugView> full = NewView(kFullEditor);
  Ref<vst3::IPlugView> plain = NewView(kPlainEditor);
  ASSERT_TRUE(full && plain);

  // Both identifiers must give the very same pointer. Each successful query adds a reference, and
  // the release below has to bring the count back to 1.
  for (const vst3::TUID* iid : {&vst3::FUnknown::iid, &vst3::IPlugView::iid}) {
    void* same = nullptr;
    EXPECT_EQ(full->vtbl->queryInterface(full.get(), iid->data(), &same), kResultOk);
    EXPECT_EQ(same, full.get());
    EXPECT_EQ(full->vtbl->release(full.get()), 1u);
  }
  vst3::tresult r;
  Ref<vst3::IPlugViewContentScaleSupport> scale =
      Query<vst3::IPlugViewContentScaleSupport>(full.get(), &r);
  ASSERT_EQ(r, kResultOk);
  // The scale face has its own address inside the view object but no count of its own: holding it
  // raises the view's count to 2.
  EXPECT_NE(static_cast<void*>(scale.get()), static_cast<void*>(full.get()));
  EXPECT_EQ(RefCountOf(full.get()), 2u);
  // Back to the view through the scale face.
  Ref<vst3::IPlugView> back = Query<vst3::IPlugView>(scale.get(), &r);
  EXPECT_EQ(back.get(), full.get());
  back.Reset();
  EXPECT_EQ(scale.Reset(), 1u);

  // A non-null start value, set again before each failing query, so that the null check proves the
  // call cleared the pointer.
  void* out = &out;
  EXPECT_EQ(plain->vtbl->queryInterface(plain.get(), vst3::IPlugViewContentScaleSupport::iid.data(),
                                        &out),
            kNoInterface);
  EXPECT_EQ(out, nullptr);
  out = &out;
  EXPECT_EQ(full->vtbl->queryInterface(full.get(), vst3::IEditController::iid.data(), &out),
            kNoInterface);
  EXPECT_EQ(out, nullptr);
  out = &out;
  // A null identifier is an invalid argument rather than an unknown interface, yet the out pointer
  // is still cleared.
  EXPECT_EQ(full->vtbl->queryInterface(full.get(), nullptr, &out), kInvalidArgument);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(full->vtbl->queryInterface(full.get(), vst3::IPlugView::iid.data(), nullptr),
            kInvalidArgument);
  // The failed queries above must not have left a reference behind on either view.
  EXPECT_EQ(RefCountOf(full.get()), 1u);
  EXPECT_EQ(RefCountOf(plain.get()), 1u);

  // The last reference may be the scale face's.
  Ref<vst3::IPlugViewContentScaleSupport> last =
      Query<vst3::IPlugViewContentScaleSupport>(full.get());
  // Drops the count from 2 to 1 with the scale face as the remaining holder, so the editor has to
  // survive until that one goes too.
  full.Reset();
  EXPECT_FALSE(log(0).destroyed);
  EXPECT_EQ(last.Reset(), 0u);
  EXPECT_TRUE(log(0).destroyed);
}

// --- attachment states ---

TEST_F(ViewBridge, AttachAndRemoveFollowTheAttachmentStates) {
  Ref<vst3::IPlugView> view = NewView();
  ASSERT_TRUE(view);
  vst3::IPlugView* v = view.get();
  EXPECT_EQ(v->vtbl->isPlatformTypeSupported(v, kX11), kResultOk);
  EXPECT_EQ(v->vtbl->isPlatformTypeSupported(v, "HWND"), kResultFalse);
  EXPECT_EQ(v->vtbl->isPlatformTypeSupported(v, nullptr), kResultFalse);

  // The host call is passed as an argument, so it has already run when the lambda reads the
  // counters. Counts are cumulative: `attaches` and `removes` are what the editor saw, `seen` is
  // what the observer was told. The createView field of `seen` is not read, as one view serves all
  // steps.
  const auto step = [&](const char* what, vst3::tresult got, vst3::tresult want, int attaches,
                        int removes, Traced seen) {
    EXPECT_EQ(got, want) << what;
    EXPECT_EQ(log().attaches, attaches) << what;
    EXPECT_EQ(log().removes, removes) << what;
    const Traced t = traced();
    EXPECT_EQ(t.attached, seen.attached) << what;
    EXPECT_EQ(t.removed, seen.removed) << what;
    EXPECT_EQ(t.createView, 1) << what;
  };
  // Rejected arguments never reach the bridge and are not reported.
  step("no parent", v->vtbl->attached(v, nullptr, kX11), kInvalidArgument, 0, 0, {0, 0, 0});
  step("no type", v->vtbl->attached(v, kParent, nullptr), kInvalidArgument, 0, 0, {0, 0, 0});
  // From here the two sets of counters part: the observer hears of a refused attempt, while the
  // editor does not see it.
  step("other platform", v->vtbl->attached(v, kParent, "HWND"), kResultFalse, 0, 0, {0, 1, 0});
  step("removed before attached", v->vtbl->removed(v), kResultFalse, 0, 0, {0, 1, 1});
  step("attached", Attach(v), kResultOk, 1, 0, {0, 2, 1});
  EXPECT_EQ(log().parent, reinterpret_cast<uintptr_t>(kParent));
  EXPECT_STREQ(log().platform, kX11);
  // The refused second attach raises the observer's count to 3 and leaves the editor's at 1, so
  // the editor is not attached on top of itself.
  step("attached twice", Attach(v), kResultFalse, 1, 0, {0, 3, 1});
  step("removed", v->vtbl->removed(v), kResultOk, 1, 1, {0, 3, 2});
  step("removed twice", v->vtbl->removed(v), kResultFalse, 1, 1, {0, 3, 3});
  // A removed view is not used up: it can be attached again, and the same editor gets a second
  // Attach.
  step("attached again", Attach(v), kResultOk, 2, 1, {0, 4, 3});
  step("removed again", v->vtbl->removed(v), kResultOk, 2, 2, {0, 4, 4});
}

TEST_F(ViewBridge, AFailedAttachLeavesTheViewDetached) {
  // Set before NewView, because the script applies to editors created from then on.
  script().failAttach = true;
  Ref<vst3::IPlugView> view = NewView();
  ASSERT_TRUE(view);
  EXPECT_EQ(Attach(view.get()), kResultFalse);
  EXPECT_EQ(log().attaches, 1);
  // After the failure the view behaves like one that was not attached: removed and focus are
  // refused, and the editor gets no Remove for an Attach it turned down.
  EXPECT_EQ(view->vtbl->removed(view.get()), kResultFalse);
  EXPECT_EQ(view->vtbl->onFocus(view.get(), 1), kResultFalse);
  // Detached again, so the host may try once more.
  EXPECT_EQ(Attach(view.get()), kResultFalse);
  // The second attempt has to reach the editor, which shows that the first one did not leave the
  // view marked as attached.
  EXPECT_EQ(log().attaches, 2);
  EXPECT_EQ(log().removes, 0);
  view.Reset();
  EXPECT_EQ(log().removes, 0);
}

TEST_F(ViewBridge, InputReachesTheEditorOnlyWhileAttached) {
  script().handleInput = true;
  Ref<vst3::IPlugView> view = NewView();
  Ref<vst3::IPlugView> plain = NewView(kPlainEditor);
  ASSERT_TRUE(view && plain);
  vst3::IPlugView* v = view.get();
  // A braced list is evaluated from left to right, so the order is wheel, key down, key up, focus.
  // The key up is therefore the last key the editor logs.
  const auto feed = [](vst3::IPlugView* p) {
    return std::vector<vst3::tresult>{
        p->vtbl->onWheel(p, 1.5f), p->vtbl->onKeyDown(p, u'q', 0, vst3::kShiftKey),
        p->vtbl->onKeyUp(p, 0, 17, vst3::kControlKey), p->vtbl->onFocus(p, 1)};
  };
  // One kResultFalse for each of the four calls in feed.
  const std::vector<vst3::tresult> refused(4, kResultFalse);

  EXPECT_EQ(feed(v), refused) << "never attached";
  EXPECT_EQ(log().keys + log().wheels + log().focusCalls, 0);

  ASSERT_EQ(Attach(v), kResultOk);
  EXPECT_EQ(feed(v), (std::vector<vst3::tresult>{kResultOk, kResultOk, kResultOk, kResultOk}));
  EXPECT_EQ(log().wheels, 1);
  EXPECT_EQ(log().lastWheel, 1.5f);
  EXPECT_EQ(log().keys, 2);
  // Two keys arrived and the log keeps the last, the key up with character 0 and code 17. The key
  // down is sent once more below so that its values can be seen as well.
  EXPECT_EQ(log().lastCharacter, 0);
  EXPECT_EQ(log().lastCode, 17);
  EXPECT_EQ(log().lastModifiers, vst3::kControlKey);
  EXPECT_FALSE(log().lastDown);
  EXPECT_EQ(v->vtbl->onKeyDown(v, u'q', 0, vst3::kShiftKey), kResultOk);
  EXPECT_EQ(log().lastCharacter, u'q');
  EXPECT_EQ(log().lastModifiers, vst3::kShiftKey);
  EXPECT_TRUE(log().lastDown);
  EXPECT_EQ(log().focusCalls, 1);
  EXPECT_TRUE(log().lastFocus);
  EXPECT_EQ(v->vtbl->onFocus(v, 0), kResultOk);
  EXPECT_FALSE(log().lastFocus);

  // Input the editor does not use goes back to the host as kResultFalse.
  log(0).keys = 0;
  ASSERT_EQ(v->vtbl->removed(v), kResultOk);
  EXPECT_EQ(feed(v), refused) << "removed";
  // The counter was cleared while the view was still attached, so zero means that neither key
  // event got through after removed.
  EXPECT_EQ(log().keys, 0);

  // An editor without input handling refuses it even while attached.
  ASSERT_EQ(Attach(plain.get()), kResultOk);
  // handleInput is set for this editor too, but it has no input handling for the script to act on.
  EXPECT_EQ(feed(plain.get()), refused) << "plain";
}

TEST_F(ViewBridge, UnusedInputIsReportedAsNotHandled) {
  Ref<vst3::IPlugView> view = NewView();
  ASSERT_TRUE(view);
  ASSERT_EQ(Attach(view.get()), kResultOk);
  EXPECT_EQ(view->vtbl->onWheel(view.get(), -1), kResultFalse);
  EXPECT_EQ(view->vtbl->onKeyDown(view.get(), u'a', 0, 0), kResultFalse);
  // The counts tell this answer apart from the refusal of a detached view: here the editor did see
  // both events and declined them.
  EXPECT_EQ(log().wheels, 1);
  EXPECT_EQ(log().keys, 1);
}

// --- sizes ---

TEST_F(ViewBridge, OnSizeValidatesTheRectAndStoresWhatTheEditorAccepts) {
  // The 32-bit cases sit on either side of the limit. kMin32 to kMax32 is 4294967295 wide and is
  // rejected before the editor is asked; -1 to kMax32 - 1 is exactly kMax32 wide and passes. The
  // negative origin is fine because only the differences have to be positive: -50 to 50 is 100
  // wide.
  const struct {
    const char* name;
    ViewRect rect;
    bool refuse;
    vst3::tresult want;
    bool reachesEditor;
  } cases[] = {
      {"origin kept", {10, 20, 610, 420}, false, kResultOk, true},
      {"negative origin", {-50, -40, 50, 60}, false, kResultOk, true},
      {"zero width", {10, 20, 10, 420}, false, kInvalidArgument, false},
      {"negative height", {0, 100, 600, 50}, false, kInvalidArgument, false},
      {"width beyond 32 bits", {kMin32, 0, kMax32, 10}, false, kInvalidArgument, false},
      {"widest", {-1, 0, kMax32 - 1, 10}, false, kResultOk, true},
      {"editor refuses", {0, 0, 800, 600}, true, kResultFalse, true},
  };
  for (const auto& c : cases) {
    Reset();
    script().failResize = c.refuse;
    Ref<vst3::IPlugView> view = NewView();
    ASSERT_TRUE(view) << c.name;
    // onSize takes a pointer to a mutable rect, so it gets a copy and the table's row stays as the
    // expected value.
    ViewRect r = c.rect;
    // The state does not matter: the view is not attached.
    EXPECT_EQ(view->vtbl->onSize(view.get(), &r), c.want) << c.name;
    EXPECT_EQ(log().resizes, c.reachesEditor ? 1 : 0) << c.name;
    if (c.reachesEditor) {
      // Widened to 64 bits before subtracting, so the expected value cannot itself overflow for
      // edges near the limits.
      EXPECT_EQ(log().lastResize.width, int64_t{c.rect.right} - c.rect.left) << c.name;
      EXPECT_EQ(log().lastResize.height, int64_t{c.rect.bottom} - c.rect.top) << c.name;
    }
    // Whether the view or the editor refuses, the old rect must stay whole, origin included: the
    // default 543 x 287 at (0, 0).
    const ViewRect stored = c.want == kResultOk ? c.rect : ViewRect{0, 0, 543, 287};
    EXPECT_EQ(SizeOf(view.get()), stored) << c.name;
  }
  Ref<vst3::IPlugView> view = NewView();
  EXPECT_EQ(view->vtbl->onSize(view.get(), nullptr), kInvalidArgument);
  EXPECT_EQ(view->vtbl->getSize(view.get(), nullptr), kInvalidArgument);
}

TEST_F(ViewBridge, CheckSizeConstraintAsksAResizableEditorAndKeepsTheOrigin) {
  // The editor clamps into 100..2000 x 50..1000.
  const struct {
    const char* name;
    ViewRect rect;
    // Only constrainMin and constrainMax are read from here.
    Script change;
    vst3::tresult want;
    // The edges the call must leave behind: the origin plus the editor's answer. "clamped"
    // proposes 5000 x 10, gets 2000 x 50 and turns (10, 20) into right 2010 and bottom 70.
    // "negative proposal" is -500 x -500, becomes 100 x 50 and ends at 600, 550. With kResultFalse
    // the rect comes back as it went in.
    ViewRect after;
    // False when the proposal itself does not fit 32 bits, as with a height of -2 - kMax32 =
    // -2147483649, one below the smallest int32_t. "right edge beyond 32 bits" is still asked: its
    // width of 50 fits, and it is the answer of 100, added to kMax32 - 50, that overflows.
    bool asked;
  } cases[] = {
      {"within", {10, 20, 810, 620}, {}, kResultOk, {10, 20, 810, 620}, true},
      {"clamped", {10, 20, 5010, 30}, {}, kResultOk, {10, 20, 2010, 70}, true},
      {"zero proposal is asked too", {5, 5, 5, 5}, {}, kResultOk, {5, 5, 105, 55}, true},
      {"negative proposal", {500, 500, 0, 0}, {}, kResultOk, {500, 500, 600, 550}, true},
      {"answer below one",
       {0, 0, 800, 600},
       {.constrainMin = {0, 0}, .constrainMax = {0, 600}},
       kResultFalse,
       {0, 0, 800, 600},
       true},
      {"right edge beyond 32 bits",
       {kMax32 - 50, 0, kMax32, 100},
       {},
       kResultFalse,
       {kMax32 - 50, 0, kMax32, 100},
       true},
      {"width beyond 32 bits", {kMin32, 0, kMax32, 100}, {}, kInvalidArgument, {}, false},
      {"height beyond 32 bits", {0, kMax32, 100, -2}, {}, kInvalidArgument, {}, false},
  };
  for (const auto& c : cases) {
    Reset();
    // Only the maximum marks an override. The case that answers a width of 0 still counts as one
    // because its maximum height is 600.
    if (c.change.constrainMax.width != 0 || c.change.constrainMax.height != 0) {
      script().constrainMin = c.change.constrainMin;
      script().constrainMax = c.change.constrainMax;
    }
    Ref<vst3::IPlugView> view = NewView();
    ASSERT_TRUE(view) << c.name;
    EXPECT_EQ(view->vtbl->canResize(view.get()), kResultOk) << c.name;
    ViewRect r = c.rect;
    EXPECT_EQ(view->vtbl->checkSizeConstraint(view.get(), &r), c.want) << c.name;
    EXPECT_EQ(log().constrains, c.asked ? 1 : 0) << c.name;
    if (c.asked) {
      // This 32-bit subtraction is fine inside the branch, where the widths fit; for a rect that
      // was not asked about, such as kMin32 to kMax32, it would overflow.
      EXPECT_EQ(log().lastProposal.width, c.rect.right - c.rect.left) << c.name;
      EXPECT_EQ(r, c.after) << c.name;
    }
  }
  Ref<vst3::IPlugView> plain = NewView(kPlainEditor);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->vtbl->canResize(plain.get()), kResultFalse);
  ViewRect r{1, 2, 3, 4};
  // An editor that cannot be resized refuses the proposal and leaves the rect alone, rather than
  // answering with its current size.
  EXPECT_EQ(plain->vtbl->checkSizeConstraint(plain.get(), &r), kResultFalse);
  EXPECT_EQ(r, (ViewRect{1, 2, 3, 4}));
  // The null check comes before the question of resizing: a plain editor answers invalid argument
  // here and not kResultFalse.
  EXPECT_EQ(plain->vtbl->checkSizeConstraint(plain.get(), nullptr), kInvalidArgument);
}

TEST_F(ViewBridge, ContentScaleReachesTheEditorInAnyStateAndBadFactorsAreRefused) {
  Ref<vst3::IPlugView> view = NewView();
  ASSERT_TRUE(view);
  Ref<vst3::IPlugViewContentScaleSupport> scale =
      Query<vst3::IPlugViewContentScaleSupport>(view.get());
  ASSERT_TRUE(scale);
  vst3::IPlugViewContentScaleSupport* s = scale.get();
  // NaN needs its own case because it compares false with everything, so a plain test for "zero or
  // less" would let it through.
  for (float bad : {0.0f, -1.0f, std::nanf(""), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()}) {
    EXPECT_EQ(s->vtbl->setContentScaleFactor(s, bad), kInvalidArgument) << bad;
  }
  EXPECT_EQ(log().scales, 0);
  // Accepted before any attach, since a host may announce the scale first.
  EXPECT_EQ(s->vtbl->setContentScaleFactor(s, 2.0f), kResultOk);
  EXPECT_EQ(log().lastScale, 2.0f);
  ASSERT_EQ(Attach(view.get()), kResultOk);
  EXPECT_EQ(s->vtbl->setContentScaleFactor(s, 0.5f), kResultOk);
  EXPECT_EQ(log().lastScale, 0.5f);
  EXPECT_EQ(log().scales, 2);

  // Affects only the editor made next; the first one keeps accepting factors.
  script().failScale = true;
  Ref<vst3::IPlugView> refusing = NewView();
  Ref<vst3::IPlugViewContentScaleSupport> scale2 =
      Query<vst3::IPlugViewContentScaleSupport>(refusing.get());
  ASSERT_TRUE(scale2);
  EXPECT_EQ(scale2->vtbl->setContentScaleFactor(scale2.get(), 1.5f), kResultFalse);
  // The refused factor did reach the editor, so kResultFalse is the editor's answer, unlike the
  // bad factors above, which stop earlier.
  EXPECT_EQ(log(1).scales, 1);
}

// --- frame and resize requests ---

TEST_F(ViewBridge, SetFrameHoldsOneReferenceOnTheCurrentFrame) {
  // Declared before the view, so that on an early exit from the test the view is destroyed first
  // and can still release its frame.
  PlugFrame first, second;
  Ref<vst3::IPlugView> view = NewView();
  ASSERT_TRUE(view);
  vst3::IPlugView* v = view.get();
  EXPECT_EQ(v->vtbl->setFrame(v, first.get()), kResultOk);
  EXPECT_EQ(v->vtbl->setFrame(v, first.get()), kResultOk);
  // One reference is the double's own and one the view's: setting the same frame twice must
  // neither add a second nor drop the first.
  EXPECT_EQ(first.RefCount(), 2u);
  EXPECT_EQ(v->vtbl->setFrame(v, second.get()), kResultOk);
  EXPECT_EQ(first.RefCount(), 1u);
  EXPECT_EQ(second.RefCount(), 2u);
  // A null frame is a valid argument that detaches the view from its host's frame and releases it.
  EXPECT_EQ(v->vtbl->setFrame(v, nullptr), kResultOk);
  EXPECT_EQ(second.RefCount(), 1u);
  EXPECT_EQ(v->vtbl->setFrame(v, second.get()), kResultOk);
  view.Reset();  // the last release drops the frame too
  EXPECT_EQ(second.RefCount(), 1u);
  EXPECT_FALSE(first.OverReleased() || second.OverReleased());
}

TEST_F(ViewBridge, ResizeRequestsGoToTheFrameFromTheStoredOrigin) {
  PlugFrame frame;
  Ref<vst3::IPlugView> view = NewView();
  ASSERT_TRUE(view);
  vst3::IPlugView* v = view.get();

  // Without a frame the request fails with the same text as a host that answers kResultFalse,
  // which is 1.
  EXPECT_EQ(RequestResize(600, 400).text, "host resizeView returned 1") << "no frame";
  ASSERT_EQ(v->vtbl->setFrame(v, frame.get()), kResultOk);
  // The default 543 x 287 moved to (10, 20), so a request that forgot the stored origin would
  // show.
  ViewRect origin{10, 20, 553, 307};
  ASSERT_EQ(v->vtbl->onSize(v, &origin), kResultOk);
  // Taken after onSize, which itself called the editor's Resize; the check below then sees only
  // calls caused by the request.
  const int32_t resizes = log().resizes;

  const Answer ok = RequestResize(600, 400);
  EXPECT_EQ(ok.code, 0) << ok.text;
  ASSERT_EQ(frame.Resizes().size(), 1u);
  EXPECT_EQ(frame.Resizes()[0].view, v);
  EXPECT_EQ(frame.Resizes()[0].rect, (ViewRect{10, 20, 610, 420}));
  // The host confirms through onSize; until then the stored size stays.
  EXPECT_EQ(SizeOf(v), origin);
  EXPECT_EQ(log().resizes, resizes);

  // The limits depend on the stored origin (10, 20): 10 + (kMax32 - 9) and 20 + (kMax32 - 19) both
  // come to kMax32 + 1, one too far. One pixel less on each side lands exactly on kMax32 and is
  // accepted below.
  const struct {
    const char* name;
    int32_t width, height;
    Answer want;
  } refused[] = {
      {"zero width", 0, 400, {kErrInvalidArgument, "invalid argument"}},
      {"negative height", 600, -1, {kErrInvalidArgument, "invalid argument"}},
      {"right edge beyond 32 bits", kMax32 - 9, 10, {kErrInvalidArgument, "invalid argument"}},
      {"bottom edge beyond 32 bits", 10, kMax32 - 19, {kErrInvalidArgument, "invalid argument"}},
  };
  for (const auto& c : refused) {
    const Answer got = RequestResize(c.width, c.height);
    EXPECT_EQ(got.code, c.want.code) << c.name;
    EXPECT_EQ(got.text, c.want.text) << c.name;
  }
  // None of the rejected sizes may reach the host, so the first request is still the only one.
  EXPECT_EQ(frame.Resizes().size(), 1u);
  EXPECT_EQ(RequestResize(kMax32 - 10, kMax32 - 20).code, 0) << "edges at the limit";

  frame.options().resizeResult = kResultFalse;
  EXPECT_EQ(RequestResize(300, 200).text, "host resizeView returned 1");
  frame.options().resizeResult = vst3::kNotImplemented;
  EXPECT_EQ(RequestResize(300, 200).text, "host resizeView returned 3");
  // The 600 x 400 request, the one at the limit and the two the frame turned down.
  EXPECT_EQ(frame.Resizes().size(), 4u);
  // A request holds the view while the host is being called; this shows the reference is given
  // back after failed requests as well.
  EXPECT_EQ(RefCountOf(v), 1u);
  EXPECT_EQ(frame.RefCount(), 2u);
}

TEST_F(ViewBridge, AHostMayAnswerAResizeWithOnSizeFromInsideItsCallback) {
  PlugFrame frame;
  Ref<vst3::IPlugView> view = NewView();
  ASSERT_TRUE(view);
  vst3::IPlugView* v = view.get();
  ASSERT_EQ(v->vtbl->setFrame(v, frame.get()), kResultOk);
  // Runs inside the frame's resizeView, while RequestResize is still waiting for its answer, so
  // onSize has to work when re-entered from there. The rect is copied because onSize wants a
  // mutable one.
  frame.duringResize = [](vst3::IPlugView* p, const ViewRect& r) {
    ViewRect copy = r;
    EXPECT_EQ(p->vtbl->onSize(p, &copy), kResultOk);
  };
  EXPECT_EQ(RequestResize(1086, 574).code, 0);
  EXPECT_EQ(SizeOf(v), (ViewRect{0, 0, 1086, 574}));
  EXPECT_EQ(log().lastResize.width, 1086);
}

TEST_F(ViewBridge, TheHostMayReleaseTheViewFromInsideResizeView) {
  const struct {
    const char* name;
    bool attach;
  } cases[] = {{"detached", false}, {"attached", true}};
  for (const auto& c : cases) {
    Reset();
    PlugFrame frame;
    Ref<vst3::IPlugView> view = NewView();
    ASSERT_TRUE(view) << c.name;
    ASSERT_EQ(view->vtbl->setFrame(view.get(), frame.get()), kResultOk);
    if (c.attach) {
      ASSERT_EQ(Attach(view.get()), kResultOk) << c.name;
      // Gives the attached case a running timer, so that the release has something to stop.
      ASSERT_GE(StartTimer(ms(30)), 0) << c.name;
    }
    frame.duringResize = [&](vst3::IPlugView*, const ViewRect&) {
      // This is the host's last reference; what is left belongs to the request in progress and
      // goes when that returns.
      view.Reset();
      // Still alive: the request holds a reference of its own.
      EXPECT_FALSE(log().destroyed) << c.name;
    };
    // The host accepted the size, so the request succeeds although its view is gone by the time it
    // returns.
    EXPECT_EQ(RequestResize(600, 400).code, 0) << c.name;
    EXPECT_TRUE(log().destroyed) << c.name;
    EXPECT_EQ(log().removes, c.attach ? 1 : 0) << c.name;
    ExpectAllTimersStoppedOnce(frame);
    EXPECT_EQ(frame.RefCount(), 1u) << c.name;
    EXPECT_FALSE(frame.OverReleased()) << c.name;
    // The editor's context outlives the view and answers "not implemented".
    EXPECT_EQ(RequestResize(600, 400).text, "not implemented") << c.name;
  }
}

TEST_F(ViewBridge, AViewReleasedWhileItsEditorAttachesIsUndoneWithRemove) {
  script().attachResize = {600, 400};
  script().attachTimer = ms(30);
  PlugFrame frame;
  Ref<vst3::IPlugView> view = NewView();
  ASSERT_TRUE(view);
  // A raw pointer is needed because the callback empties `view` while attached is still running on
  // the object.
  vst3::IPlugView* v = view.get();
  ASSERT_EQ(v->vtbl->setFrame(v, frame.get()), kResultOk);
  // The last reference goes while attached is still running.
  frame.duringResize = [&](vst3::IPlugView*, const ViewRect&) { view.Reset(); };
  // The editor's own Attach succeeded, as both codes below show, but a view that is already
  // released cannot report itself as attached.
  EXPECT_EQ(Attach(v), kResultFalse);
  EXPECT_EQ(log().attachTimerCode, 0);
  EXPECT_EQ(log().attachResizeCode, 0);
  // The editor's window would be left behind without this Remove.
  EXPECT_EQ(log().removes, 1);
  EXPECT_TRUE(log().destroyed);
  // Makes sure that a timer was in fact started before the view went; without one the next check
  // would pass on empty lists.
  EXPECT_EQ(frame.runLoop().TimerRegistrations().size(), 1u);
  ExpectAllTimersStoppedOnce(frame);
  EXPECT_EQ(frame.RefCount(), 1u);
}

// --- timers ---

TEST_F(ViewBridge, TimersRunOnTheFramesRunLoopWithRoundedIntervals) {
  PlugFrame frame;
  Ref<vst3::IPlugView> view = NewView();
  ASSERT_TRUE(view);
  vst3::IPlugView* v = view.get();
  ASSERT_EQ(v->vtbl->setFrame(v, frame.get()), kResultOk);
  std::string text;
  // A frame with a run loop is not enough: timers belong to the attached state.
  EXPECT_EQ(StartTimer(ms(30), &text), -1) << "never attached";
  EXPECT_EQ(text, "not implemented");
  ASSERT_EQ(Attach(v), kResultOk);

  // Intervals are rounded up to whole milliseconds: 1.5 ms becomes 2, 16.001 ms becomes 17 and a
  // single nanosecond becomes 1, so a short positive interval does not turn into 0.
  const struct {
    int64_t ns;
    uint64_t ms;
  } rounding[] = {{ms(30), 30}, {ms(1.5), 2}, {1, 1}, {ms(1), 1}, {ms(16.001), 17}};
  for (const auto& c : rounding) {
    ASSERT_GE(StartTimer(c.ns, &text), 0) << c.ns << ": " << text;
    EXPECT_EQ(frame.runLoop().TimerRegistrations().back().milliseconds, c.ms) << c.ns;
  }
  for (int64_t bad : {int64_t{0}, int64_t{-30}}) {
    EXPECT_EQ(StartTimer(bad, &text), -1) << bad;
    EXPECT_EQ(text, "invalid argument") << bad;
  }
  RunLoop& loop = frame.runLoop();
  // The two bad intervals were turned down without being registered.
  EXPECT_EQ(loop.TimerRegistrations().size(), 5u);
  // Each timer holds the run loop once.
  EXPECT_EQ(loop.RefCount(), 6u);
  EXPECT_EQ(loop.FireTimers(), 5);
  EXPECT_EQ(log().ticks, 5);

  // A stop unregisters its timer once; again, it does nothing.
  vst3::ITimerHandler* first = loop.TimerRegistrations()[0].handler;
  StopTimer(0);
  StopTimer(0);
  EXPECT_EQ(loop.UnregistrationsOf(first), 1);
  EXPECT_EQ(loop.ActiveTimers().size(), 4u);
  EXPECT_EQ(loop.FireTimers(), 4);
  // Five ticks from the first round and four from the second, as the stopped timer no longer
  // counts.
  EXPECT_EQ(log().ticks, 9);

  // removed stops the rest; later stops do nothing.
  ASSERT_EQ(v->vtbl->removed(v), kResultOk);
  ExpectAllTimersStoppedOnce(frame);
  // Goes over every number handed out, timer 0 included, which was stopped before removed; the
  // total must stay at one unregistration per timer.
  for (int t = 0; t < 5; ++t) StopTimer(t);
  EXPECT_EQ(loop.TimerUnregistrations().size(), 5u);
  EXPECT_EQ(StartTimer(ms(30), &text), -1) << "removed";
  EXPECT_EQ(text, "not implemented");
}

TEST_F(ViewBridge, AStoppedTimerIgnoresAHostThatStillCallsIt) {
  PlugFrame frame;
  Ref<vst3::IPlugView> view = NewView();
  ASSERT_TRUE(view);
  ASSERT_EQ(view->vtbl->setFrame(view.get(), frame.get()), kResultOk);
  ASSERT_EQ(Attach(view.get()), kResultOk);
  ASSERT_EQ(StartTimer(ms(30)), 0);
  // The extra reference keeps the handler object alive past StopTimer, as a host that lets go late
  // would.
  Ref<vst3::ITimerHandler> held =
      Ref<vst3::ITimerHandler>::Retain(frame.runLoop().ActiveTimers().at(0).handler);
  vst3::ITimerHandler* t = held.get();

  // Its identity: FUnknown and ITimerHandler only.
  vst3::tresult r;
  // The Refs returned by these queries are temporaries released at the end of each statement, so
  // they do not show in the count below.
  EXPECT_EQ(Query<vst3::ITimerHandler>(t, &r).get(), t);
  EXPECT_EQ(r, kResultOk);
  EXPECT_EQ(Query<vst3::FUnknown>(t, &r).get(), reinterpret_cast<vst3::FUnknown*>(t));
  void* out = &out;
  EXPECT_EQ(t->vtbl->queryInterface(t, vst3::IPlugView::iid.data(), &out), kNoInterface);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(t->vtbl->queryInterface(t, nullptr, &out), kInvalidArgument);
  EXPECT_EQ(t->vtbl->queryInterface(t, vst3::ITimerHandler::iid.data(), nullptr), kInvalidArgument);
  EXPECT_EQ(RefCountOf(t), 3u);  // ours, the host's registration, the framework's

  t->vtbl->onTimer(t);
  EXPECT_EQ(log().ticks, 1);
  StopTimer(0);
  // Stopping drops both the framework's reference and the host's registration at once, leaving the
  // one held here.
  EXPECT_EQ(RefCountOf(t), 1u);
  // The object is still valid memory, but its tick must no longer lead to the editor.
  t->vtbl->onTimer(t);
  EXPECT_EQ(log().ticks, 1);
  EXPECT_EQ(held.Reset(), 0u);
}

TEST_F(ViewBridge, WithoutAFrameOrRunLoopThereIsNoTimer) {
  // Three ways to end up without a timer: no frame, a frame that does not offer a run loop, and a
  // run loop that turns the registration down. The editor gets the same "not implemented" for
  // each.
  const struct {
    const char* name;
    bool frame;
    PlugFrame::Options frameOptions;
    vst3::tresult registerResult;
  } cases[] = {
      {"no frame", false, {}, kResultOk},
      {"no run loop", true, {.offerRunLoop = false}, kResultOk},
      {"run loop refuses", true, {}, kResultFalse},
  };
  for (const auto& c : cases) {
    Reset();
    PlugFrame frame(c.frameOptions);
    // Set before the attach, so the refusal is in place when the timer is asked for.
    frame.runLoop().options().registerTimerResult = c.registerResult;
    Ref<vst3::IPlugView> view = NewView();
    ASSERT_TRUE(view) << c.name;
    if (c.frame) {
      ASSERT_EQ(view->vtbl->setFrame(view.get(), frame.get()), kResultOk);
    }
    ASSERT_EQ(Attach(view.get()), kResultOk) << c.name;
    std::string text;
    EXPECT_EQ(StartTimer(ms(30), &text), -1) << c.name;
    EXPECT_EQ(text, "not implemented") << c.name;
    EXPECT_TRUE(frame.runLoop().TimerRegistrations().empty()) << c.name;
    // A run loop reference obtained on the way to a refused registration has to be given back.
    EXPECT_EQ(frame.runLoop().RefCount(), 1u) << c.name;
    // The view still holds its frame: a failed timer must not cost it that reference.
    EXPECT_EQ(frame.RefCount(), c.frame ? 2u : 1u) << c.name;
  }
}

TEST_F(ViewBridge, TimersStopWhenAttachFailsAndWhenTheViewIsReleasedAttached) {
  const struct {
    const char* name;
    bool failAttach;
    vst3::tresult attached;
    int removes;
  } cases[] = {
      {"attach fails after starting a timer", true, kResultFalse, 0},
      {"released while attached", false, kResultOk, 1},
  };
  for (const auto& c : cases) {
    Reset();
    script().failAttach = c.failAttach;
    script().attachTimer = ms(30);
    PlugFrame frame;
    Ref<vst3::IPlugView> view = NewView();
    ASSERT_TRUE(view) << c.name;
    ASSERT_EQ(view->vtbl->setFrame(view.get(), frame.get()), kResultOk);
    EXPECT_EQ(Attach(view.get()), c.attached) << c.name;
    // The timer itself started without error in both cases, so its later end comes from the failed
    // attach or the release.
    EXPECT_EQ(log().attachTimerCode, 0) << c.name;
    ASSERT_EQ(frame.runLoop().TimerRegistrations().size(), 1u) << c.name;
    EXPECT_EQ(frame.runLoop().TimerRegistrations()[0].milliseconds, 30u) << c.name;
    if (c.failAttach) {
      // Checked before the view is released: the failed attach alone has to stop the timer, not
      // the view's destruction.
      ExpectAllTimersStoppedOnce(frame);
    } else {
      ASSERT_GE(StartTimer(ms(10)), 0) << c.name;
      // The timer started inside Attach and the one started from outside both run.
      EXPECT_EQ(frame.runLoop().FireTimers(), 2) << c.name;
    }
    view.Reset();
    EXPECT_EQ(log().removes, c.removes) << c.name;
    EXPECT_TRUE(log().destroyed) << c.name;
    ExpectAllTimersStoppedOnce(frame);
    EXPECT_EQ(frame.RefCount(), 1u) << c.name;
    // A stop that arrives after the release must not unregister anything a second time, so the two
    // totals stay equal.
    StopTimer(0);
    EXPECT_EQ(frame.runLoop().TimerUnregistrations().size(),
              frame.runLoop().TimerRegistrations().size())
        << c.name;
  }
}

TEST_F(ViewBridge, ATickMayGetItsViewReleased) {
  script().tickResize = {600, 400};
  PlugFrame frame;
  Ref<vst3::IPlugView> view = NewView();
  ASSERT_TRUE(view);
  ASSERT_EQ(view->vtbl->setFrame(view.get(), frame.get()), kResultOk);
  ASSERT_EQ(Attach(view.get()), kResultOk);
  ASSERT_GE(StartTimer(ms(30)), 0);
  ASSERT_GE(StartTimer(ms(30)), 0);
  // The whole chain runs on one stack: the run loop fires the handler, the tick asks for a size,
  // the frame's resizeView runs this callback, and the view loses its last reference beneath all
  // of them.
  frame.duringResize = [&](vst3::IPlugView*, const ViewRect&) { view.Reset(); };
  // The first tick's request releases the view, which stops the second timer
  // before it fires.
  EXPECT_EQ(frame.runLoop().FireTimers(), 1);
  EXPECT_EQ(log().ticks, 1);
  EXPECT_EQ(log().removes, 1);
  // Freed only once the tick is over.
  EXPECT_FALSE(log().destroyedInTick);
  EXPECT_TRUE(log().destroyed);
  ExpectAllTimersStoppedOnce(frame);
  EXPECT_EQ(frame.RefCount(), 1u);
}

// The view and timer objects' fields in their fixed order. A copy taken
// before the last release goes on calling the module's tables with the
// handle it carries, which is how a stale or zero handle reaches the entry
// points.
struct ViewImage {
  const void* vtbl;
  // The scale face is embedded in the view: a table of its own, then a pointer back to the view,
  // through which its calls find the shared state.
  struct {
    const void* vtbl;
    ViewImage* view;
  } scale;
  int32_t refCount;
  // What the entry points use to find the module's side of the view; the test sets it to a
  // released value and to zero.
  uint64_t handle;
  void* owner;
  void* frame;
  uint8_t scalable;

  // Treats the copy as a live interface pointer, which works only while these fields match the
  // real object's layout. The test checks that on a live view before it uses the copy.
  vst3::IPlugView* View() { return reinterpret_cast<vst3::IPlugView*>(this); }
  vst3::IPlugViewContentScaleSupport* Scale() {
    return reinterpret_cast<vst3::IPlugViewContentScaleSupport*>(&scale);
  }
};
struct TimerImage {
  const void* vtbl;
  void* runLoop;
  int32_t refCount;
  // Plays the part that `handle` has in ViewImage: it leads from the timer object to the editor's
  // tick.
  uint64_t tick;

  vst3::ITimerHandler* Handler() { return reinterpret_cast<vst3::ITimerHandler*>(this); }
};

TEST_F(ViewBridge, CallsWithAReleasedOrZeroHandleFailQuietly) {
  ViewImage view{};
  TimerImage timer{};
  // Filled inside the block below and used after it, when the values no longer belong to anything
  // alive.
  uint64_t released = 0, stoppedTick = 0;
  {
    PlugFrame frame;
    Ref<vst3::IPlugView> v = NewView();
    ASSERT_TRUE(v);
    Ref<vst3::IPlugViewContentScaleSupport> scale =
        Query<vst3::IPlugViewContentScaleSupport>(v.get());
    ASSERT_TRUE(scale);
    ASSERT_EQ(v->vtbl->setFrame(v.get(), frame.get()), kResultOk);
    ASSERT_EQ(Attach(v.get()), kResultOk);
    ASSERT_EQ(StartTimer(ms(30)), 0);
    // Copied while the view is attached and its timer runs, so both copies carry live handles.
    // They go stale when the block ends, which releases the scale face, the view and then the
    // frame.
    std::memcpy(&view, v.get(), sizeof view);
    std::memcpy(&timer, frame.runLoop().ActiveTimers().at(0).handler, sizeof timer);
    // These checks hold the images against the live objects. They are ASSERTs because a shifted
    // field would make the calls further down read the wrong data.
    ASSERT_EQ(static_cast<void*>(scale.get()),
              reinterpret_cast<char*>(v.get()) + offsetof(ViewImage, scale));
    ASSERT_EQ(static_cast<void*>(view.scale.view), static_cast<void*>(v.get()));
    // The view pointer and the scale face, both counted in the one field.
    ASSERT_EQ(view.refCount, 2);
    ASSERT_EQ(view.frame, static_cast<void*>(frame.get()));
    ASSERT_EQ(view.scalable, 1);
    ASSERT_EQ(timer.runLoop, static_cast<void*>(frame.runLoop().get()));
    ASSERT_EQ(timer.refCount, 2);  // the framework's and the host's
    // Handles start at 1 or above, so zero below is a case of its own and not another stale
    // handle.
    ASSERT_GE(view.handle, 1u);
    ASSERT_GE(timer.tick, 1u);
    released = view.handle;
    stoppedTick = timer.tick;
  }
  EXPECT_TRUE(log().destroyed);
  const int32_t ticks = log().ticks;

  // The frame was a local of the closed block, so the copy must not lead any call to it.
  view.frame = nullptr;
  view.owner = nullptr;
  for (uint64_t h : {released, uint64_t{0}}) {
    SCOPED_TRACE(h);
    view.handle = h;
    // The copied back pointer still names the freed view; it has to point to the copy before the
    // scale face is used.
    view.scale.view = &view;
    // An exception stopped at the boundary is logged to stderr, so an empty capture shows that the
    // calls returned early instead of failing inside and being caught.
    testing::internal::CaptureStderr();
    vst3::IPlugView* v = view.View();
    EXPECT_EQ(v->vtbl->isPlatformTypeSupported(v, kX11), kResultFalse);
    EXPECT_EQ(Attach(v), kResultFalse);
    EXPECT_EQ(v->vtbl->removed(v), kResultFalse);
    EXPECT_EQ(v->vtbl->onWheel(v, 1), kResultFalse);
    EXPECT_EQ(v->vtbl->onKeyDown(v, u'a', 0, 0), kResultFalse);
    EXPECT_EQ(v->vtbl->onKeyUp(v, u'a', 0, 0), kResultFalse);
    EXPECT_EQ(v->vtbl->onFocus(v, 1), kResultFalse);
    ViewRect r{1, 2, 3, 4};
    EXPECT_EQ(v->vtbl->getSize(v, &r), kResultFalse);
    EXPECT_EQ(v->vtbl->onSize(v, &r), kResultFalse);
    EXPECT_EQ(v->vtbl->canResize(v), kResultFalse);
    EXPECT_EQ(v->vtbl->checkSizeConstraint(v, &r), kResultFalse);
    // Neither getSize nor checkSizeConstraint may write to the rect when it answers kResultFalse.
    EXPECT_EQ(r, (ViewRect{1, 2, 3, 4}));
    EXPECT_EQ(view.Scale()->vtbl->setContentScaleFactor(view.Scale(), 2), kResultFalse);
    for (uint64_t tick : {stoppedTick, uint64_t{0}}) {
      timer.tick = tick;
      timer.Handler()->vtbl->onTimer(timer.Handler());
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  EXPECT_EQ(log().ticks, ticks);
  EXPECT_EQ(log().attaches, 1);
  // The one Remove came from the block's end, where the view was released while attached.
  EXPECT_EQ(log().removes, 1);
}

// --- the editor's context after its view is gone, and exceptions ---

TEST_F(ViewBridge, AReleasedViewsContextAnswersNotImplemented) {
  PlugFrame frame;
  Ref<vst3::IPlugView> view = NewView();
  ASSERT_TRUE(view);
  ASSERT_EQ(view->vtbl->setFrame(view.get(), frame.get()), kResultOk);
  ASSERT_EQ(Attach(view.get()), kResultOk);
  ASSERT_EQ(StartTimer(ms(30)), 0);
  view.Reset();
  EXPECT_EQ(RequestResize(600, 400).text, "not implemented");
  std::string text;
  EXPECT_EQ(StartTimer(ms(30), &text), -1);
  EXPECT_EQ(text, "not implemented");
  EXPECT_EQ(RequestResize(600, 400).code, kErrNotImplemented);
  // The interval is checked before the view is looked up: zero is an invalid argument even here,
  // while 30 ms gets "not implemented".
  EXPECT_EQ(StartTimer(0, &text), -1);
  EXPECT_EQ(text, "invalid argument");
  StopTimer(0);
  EXPECT_TRUE(frame.Resizes().empty());
  ExpectAllTimersStoppedOnce(frame);
}

TEST_F(ViewBridge, EditsFailOnceTheInstanceIsReleasedBeforeTheView) {
  ComponentHandler handler;
  vst3::IEditController* c = Controller(kFullEditor);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->vtbl->setComponentHandler(c, handler.get()), kResultOk);
  Ref<vst3::IPlugView> view = Ref<vst3::IPlugView>::Adopt(c->vtbl->createView(c, "editor"));
  ASSERT_TRUE(view);
  EXPECT_EQ(Edit(0.75), "0 0 0");
  // The host lets go of the instance first; the view's reference keeps it.
  ReleaseControllers();
  EXPECT_EQ(Edit(0.5), "0 0 0");
  // One per gesture so far; the second came through although the host no longer held the instance.
  EXPECT_EQ(handler.Count(ComponentHandler::Kind::kPerformEdit), 2u);
  // The view's release is the instance's last; the editor's context stays
  // behind and its edits fail from then on.
  view.Reset();
  EXPECT_TRUE(log().destroyed);
  // All three steps answer kErrInvalidArgument, as the instance they name is gone.
  EXPECT_EQ(Edit(0.25), "-2 -2 -2");
  // Two gestures of three calls each. The failed third one adds nothing.
  EXPECT_EQ(handler.Calls().size(), 6u);
  EXPECT_EQ(handler.RefCount(), 1u);
}

TEST_F(ViewBridge, AHostMayReleaseTheViewAndItsInstanceFromInsideAnEdit) {
  ComponentHandler handler;
  // Declared before the callback that captures it and filled later, because the handler must be
  // set on the controller before the edit begins.
  Ref<vst3::IPlugView> view;
  handler.OnCall = [&](const ComponentHandler::Call& call) {
    // Limited to performEdit, so the release falls in the middle of the gesture, after a begin
    // that succeeded.
    if (call.kind == ComponentHandler::Kind::kPerformEdit) view.Reset();
  };
  vst3::IEditController* c = Controller(kFullEditor);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->vtbl->setComponentHandler(c, handler.get()), kResultOk);
  view = Ref<vst3::IPlugView>::Adopt(c->vtbl->createView(c, "editor"));
  ASSERT_TRUE(view);
  ReleaseControllers();
  // The performEdit notification drops the instance's last reference; the
  // gesture's end then finds no instance.
  EXPECT_EQ(Edit(0.75), "0 0 -2");
  EXPECT_TRUE(log().destroyed);
  // The host hears no endEdit for this gesture, since the instance that would have sent it went
  // during performEdit.
  ASSERT_EQ(handler.Calls().size(), 2u);
  EXPECT_EQ(handler.Calls()[0].kind, ComponentHandler::Kind::kBeginEdit);
  EXPECT_EQ(handler.Calls()[1].kind, ComponentHandler::Kind::kPerformEdit);
  EXPECT_EQ(handler.Calls()[1].value, 0.75);
  EXPECT_EQ(handler.RefCount(), 1u);
}

TEST_F(ViewBridge, MarkDirtyReachesTheHostsComponentHandler) {
  Ref<vst3::IPlugView> view = NewView();
  ASSERT_TRUE(view);
  EXPECT_EQ(MarkDirty().text, "not implemented") << "no handler";
  ComponentHandler handler;
  // Made by hand rather than through NewView, because the test needs the controller to set its
  // handler on.
  vst3::IEditController* controller = Controller(kFullEditor);
  Ref<vst3::IPlugView> second =
      Ref<vst3::IPlugView>::Adopt(controller->vtbl->createView(controller, "editor"));
  ASSERT_TRUE(second);
  ASSERT_EQ(controller->vtbl->setComponentHandler(controller, handler.get()), kResultOk);
  // Editor 1 belongs to the second instance; the first one still has no handler.
  EXPECT_EQ(MarkDirty(1).code, 0);
  ASSERT_EQ(handler.Calls().size(), 1u);
  EXPECT_EQ(handler.Calls()[0].kind, ComponentHandler::Kind::kSetDirty);
  EXPECT_TRUE(handler.Calls()[0].state);
  // The handler is a local while the controller lives on in the fixture, so the reference has to
  // be dropped before the test body ends.
  ASSERT_EQ(controller->vtbl->setComponentHandler(controller, nullptr), kResultOk);
}

TEST_F(ViewBridge, ExceptionsOfTheEditorStopAtTheBoundary) {
  script().throwInRemove = true;
  script().throwInTick = true;
  PlugFrame frame;
  Ref<vst3::IPlugView> view = NewView();
  ASSERT_TRUE(view);
  vst3::IPlugView* v = view.get();
  ASSERT_EQ(v->vtbl->setFrame(v, frame.get()), kResultOk);
  ASSERT_EQ(Attach(v), kResultOk);
  ASSERT_GE(StartTimer(ms(30)), 0);

  // Compares only the start of the output, so whatever is logged after the first line does not
  // matter. The entry name tells which boundary caught the exception.
  const auto panics = [](const std::string& err, const std::string& entry, const char* what) {
    const std::string head = "tessel: panic in " + entry + ": " + what + "\n";
    return err.substr(0, head.size()) == head;
  };
  testing::internal::CaptureStderr();
  EXPECT_EQ(frame.runLoop().FireTimers(), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(panics(err, "FwPlugViewTimerTick", kTickException)) << err;
  EXPECT_EQ(log().ticks, 1);

  // A Remove that throws still leaves the view detached, with its timers
  // stopped.
  testing::internal::CaptureStderr();
  EXPECT_EQ(v->vtbl->removed(v), kResultFalse);
  err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(panics(err, "FwPlugViewRemoved", kRemoveException)) << err;
  ExpectAllTimersStoppedOnce(frame);
  // Already detached, so this is an ordinary refusal: the editor gets no further Remove, which the
  // count of 2 at the end confirms.
  EXPECT_EQ(v->vtbl->removed(v), kResultFalse);
  ASSERT_EQ(Attach(v), kResultOk);
  EXPECT_EQ(log().attaches, 2);

  // Released while attached: the exception is logged and the view still goes.
  testing::internal::CaptureStderr();
  EXPECT_EQ(view.Reset(), 0u);
  err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(panics(err, "FwPlugViewDestroy", kRemoveException)) << err;
  // One from the explicit removed and one from the release while attached; both threw and both
  // were counted.
  EXPECT_EQ(log().removes, 2);
  EXPECT_TRUE(log().destroyed);
  EXPECT_EQ(frame.RefCount(), 1u);
}

}  // namespace

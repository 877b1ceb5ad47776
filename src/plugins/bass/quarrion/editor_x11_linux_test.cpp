/*
 * Runs a bassEditor through attachment, scaling, resizing and removal inside a window on a virtual
 * X server. hostContext supplies the callbacks the editor calls and records resize requests and
 * timer registrations; the EditorLifecycle fixture owns the processor, that context, the parent
 * window and the editor. A test arms a refusal or a one-shot step in the context, calls the
 * editor, then compares what the editor reports with what the server says about the child window.
 * Timer ticks are stored rather than run by a clock, so a test fires them by hand.
 */
#include "plugins/bass/quarrion/editor_x11_linux.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "framework/ui/native/x11_window.h"
#include "xvfb/xvfb.h"

namespace quarrion::bass {
namespace {

using tessel::Error;
using tessel::plugin::EditorContext;
using tessel::plugin::EditorSize;

// The hosting format's side of the context: records resize requests and timer
// registrations, can refuse either, and can run a step of the host's own
// inside them (answer with Resize, remove the editor).
struct hostContext {
  // Sizes in the order they were asked for, refused ones included.
  std::vector<EditorSize> requests;
  bool refuseResize = false;
  std::function<void(EditorSize)> duringResize;

  std::vector<std::function<void()>> ticks;  // a stopped timer's entry is empty
  int stops = 0;
  bool refuseTimer = false;
  std::function<void()> duringTimer;

  EditorContext make() {
    EditorContext c;
    c.resize = [this](EditorSize s) -> Error {
      requests.push_back(s);
      // The step is taken out before it runs, so it fires once: a request made from inside it does
      // not start it again.
      if (auto f = std::exchange(duringResize, nullptr)) f(s);
      return refuseResize ? Error::New("host resizeView returned 1") : Error();
    };
    c.startTimer = [this](std::chrono::nanoseconds interval,
                          std::function<void()> tick) -> tessel::Result<tessel::plugin::StopTimer> {
      EXPECT_EQ(interval, std::chrono::milliseconds(30));
      // Runs before the tick is stored, so a removal made here comes before the editor has been
      // handed the stop function of this timer.
      if (auto f = std::exchange(duringTimer, nullptr)) f();
      if (refuseTimer) return tessel::Fail(Error::New("not implemented"));
      // The stop function keeps an index, as a later registration may reallocate the vector.
      // Entries are emptied and not erased, so the indexes stay valid.
      const size_t i = ticks.size();
      ticks.push_back(std::move(tick));
      return tessel::plugin::StopTimer([this, i] {
        // Stopping the same timer twice counts once, so stops is the number of timers ended, not
        // of calls made.
        if (!ticks[i]) return;
        ticks[i] = nullptr;
        ++stops;
      });
    };
    return c;
  }
  int running() const {
    int n = 0;
    for (const auto& t : ticks) n += t ? 1 : 0;
    return n;
  }
};

// What the panel presented has all been sent (pumping what the connection
// could not take at once), and the server has drawn it.
bool allSent(tessel::wendlepanel::Window& w) {
  // With a different backend the cast gives null, the loop is skipped and the result is false.
  auto* x = dynamic_cast<tessel::native::x11Window*>(w.Native().backend());
  // Bounded at 2000 pumps with a 1 ms sleep after each, so a connection that never drains gives
  // false after a few seconds instead of hanging the test.
  for (int i = 0; i < 2000 && x && !x->pendingRects().empty(); ++i) {
    w.Native().Pump(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return x && x->pendingRects().empty() && w.Alive();
}

struct EditorLifecycle : xvfb::XvfbTest {
  void SetUp() override {
    xvfb::XvfbTest::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so it has to be
    // checked again before the host is used.
    if (IsSkipped() || HasFatalFailure()) return;
    parent = host->CreateHostWindow(1200, 900);
    editor = std::make_unique<bassEditor>(*p, ctx.make());
  }
  void TearDown() override {
    // The editor goes before the base fixture is torn down, so that closing its window does not
    // depend on anything that teardown ends.
    editor.reset();
    xvfb::XvfbTest::TearDown();
  }
  // The windows the editor has made in the host's window.
  int children() {
    host->Sync();
    auto* reply = xcb_query_tree_reply(host->conn(), xcb_query_tree(host->conn(), parent), nullptr);
    // A failed query gives -1, which no test can mistake for an editor that left no windows.
    if (!reply) return -1;
    const int n = reply->children_len;
    free(reply);
    return n;
  }
  xcb_get_geometry_reply_t geometry() {
    host->Sync();
    // Zeroed, so that without a reply the size checks fail on 0 instead of reading garbage.
    xcb_get_geometry_reply_t g{};
    const xcb_window_t child = host->FirstChild(parent);
    auto* r = xcb_get_geometry_reply(host->conn(), xcb_get_geometry(host->conn(), child), nullptr);
    if (r) {
      g = *r;
      free(r);
    }
    return g;
  }
  Error attach() { return editor->Attach("X11EmbedWindowID", parent); }

  // The order of these members matters: the editor holds a reference to the processor and
  // callbacks into ctx, and members are destroyed in reverse order, so both outlive it.
  std::unique_ptr<processor> p = newProcessor();
  hostContext ctx;
  std::unique_ptr<bassEditor> editor;
  xcb_window_t parent = 0;
};

TEST_F(EditorLifecycle, OnlyTheX11EmbedPlatformWithAParentAttachesAndOnlyOnce) {
  // The platform name must match exactly: a different case or a trailing space is refused.
  for (const char* other : {"", "HWND", "NSView", "x11embedwindowid", "X11EmbedWindowID "}) {
    EXPECT_FALSE(editor->SupportsPlatform(other)) << other;
  }
  EXPECT_TRUE(editor->SupportsPlatform("X11EmbedWindowID"));
  EXPECT_EQ(editor->Attach("X11EmbedWindowID", 0).Message(), "invalid Quarrion X11 attachment");
  EXPECT_EQ(editor->Attach("HWND", parent).Message(), "invalid Quarrion X11 attachment");
  EXPECT_EQ(children(), 0);

  ASSERT_FALSE(attach());
  EXPECT_EQ(children(), 1);
  EXPECT_EQ(attach().Message(), "invalid Quarrion X11 attachment");
  EXPECT_EQ(children(), 1);
  EXPECT_EQ(ctx.running(), 1);
  const auto g = geometry();
  EXPECT_EQ(g.width, 543);
  EXPECT_EQ(g.height, 425);
  EXPECT_TRUE(ctx.requests.empty());  // already at the size it wants

  editor->Remove();
  EXPECT_EQ(children(), 0);
  EXPECT_EQ(ctx.stops, 1);
  editor->Remove();  // nothing left to do
  EXPECT_EQ(ctx.stops, 1);

  // The same editor attaches again with a new window and a new timer.
  ASSERT_FALSE(attach());
  EXPECT_EQ(children(), 1);
  EXPECT_EQ(ctx.running(), 1);
  // The first timer's emptied entry is still in the list, hence two entries with one running.
  EXPECT_EQ(ctx.ticks.size(), 2u);
}

TEST_F(EditorLifecycle, ScaleFactorsGiveTheRoundedDesignSizeWithinTheirRange) {
  struct Case {
    float factor;
    int w, h;
  } cases[] = {{1.5f, 815, 638}, {0.5f, 272, 213}, {8, 4344, 3400}, {1, 543, 425}, {2, 1086, 850}};
  // Halves round up: 543 * 1.5 = 814.5 gives 815, and 425 * 0.5 = 212.5 gives 213. Factor 2 comes
  // last, so 1086 x 850 is the size the refused factors below must leave in place.
  for (const Case& c : cases) {
    ASSERT_FALSE(editor->SetScaleFactor(c.factor)) << c.factor;
    EXPECT_EQ(editor->InitialSize().Width, c.w) << c.factor;
    EXPECT_EQ(editor->InitialSize().Height, c.h) << c.factor;
  }
  // The first two lie just outside the range of 0.5 to 8. NaN compares false with both bounds, so
  // a check that merely looks for values below or above them would let it through.
  for (float bad : {0.49f, 8.01f, 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                    std::numeric_limits<float>::infinity()}) {
    EXPECT_EQ(editor->SetScaleFactor(bad).Message(), "invalid Quarrion editor scale") << bad;
    EXPECT_EQ(editor->InitialSize().Width, 1086);
    EXPECT_EQ(editor->InitialSize().Height, 850);
  }
  EXPECT_TRUE(ctx.requests.empty());  // detached: no host call
}

TEST_F(EditorLifecycle, AnySizeTheHostGivesIsTakenAndConstraintsKeepTheDesignShape) {
  ASSERT_FALSE(editor->SetScaleFactor(2));
  ASSERT_FALSE(editor->Resize({1085, 573}));  // detached: only recorded
  EXPECT_EQ(editor->Size().Width, 1085);
  EXPECT_EQ(editor->InitialSize().Width, 1085);  // nothing more is asked for

  ASSERT_FALSE(attach());
  // Scale 2 wanted 1086 x 850, but the host's own size replaced that as the target, so attaching
  // asks for nothing.
  EXPECT_TRUE(ctx.requests.empty());
  EXPECT_EQ(geometry().width, 1085);
  ASSERT_FALSE(editor->Resize({700, 300}));
  EXPECT_EQ(geometry().width, 700);
  EXPECT_EQ(geometry().height, 300);
  for (EditorSize bad : {EditorSize{0, 10}, EditorSize{10, -1}, EditorSize{32768, 100}}) {
    EXPECT_EQ(editor->Resize(bad).Message(), "invalid Quarrion editor size");
  }
  EXPECT_EQ(editor->Size().Width, 700);

  // The larger of the two axis scales decides, and the other side follows: 543 x 900 gives 900 /
  // 425 = 2.118 against 1, so the width becomes 543 * 2.118, rounded to 1150. Results stay between
  // half and eight times the design size. Proposals of zero or less fall back on the current 700 x
  // 300, where the width decides: 700 * 425 / 543 rounds to 548.
  struct Case {
    EditorSize proposed, want;
  } cases[] = {
      {{814, 637}, {814, 637}},  {{815, 638}, {815, 638}}, {{1086, 300}, {1086, 850}},
      {{543, 900}, {1150, 900}}, {{100, 100}, {272, 213}}, {{9000, 9000}, {4344, 3400}},
      {{0, 0}, {700, 548}},      {{-5, -5}, {700, 548}},
  };
  for (const Case& c : cases) {
    const EditorSize got = editor->ConstrainSize(c.proposed);
    EXPECT_EQ(got.Width, c.want.Width) << c.proposed.Width << "x" << c.proposed.Height;
    EXPECT_EQ(got.Height, c.want.Height) << c.proposed.Width << "x" << c.proposed.Height;
  }
}

TEST_F(EditorLifecycle, ScaleSetWhileDetachedIsAskedForOnAttach) {
  // Plays a host that answers a request by calling Resize before the request returns.
  ctx.duringResize = [this](EditorSize s) { EXPECT_FALSE(editor->Resize(s)); };
  ASSERT_FALSE(editor->SetScaleFactor(2));
  EXPECT_EQ(editor->InitialSize().Width, 1086);
  ASSERT_FALSE(attach());
  ASSERT_EQ(ctx.requests.size(), 1u);
  EXPECT_EQ(ctx.requests[0].Width, 1086);
  EXPECT_EQ(ctx.requests[0].Height, 850);
  const auto g = geometry();
  EXPECT_EQ(g.width, 1086);
  EXPECT_EQ(g.height, 850);
  EXPECT_EQ(editor->Size().Height, 850);
}

TEST_F(EditorLifecycle, ARefusedResizeRequestSnapsTheTargetBack) {
  ctx.refuseResize = true;
  // Still detached, so this just moves the target to 1086 x 850; the request, and its refusal,
  // come with the attach.
  ASSERT_FALSE(editor->SetScaleFactor(2));
  // On attach the refusal is not an error; the editor keeps its size.
  ASSERT_FALSE(attach());
  EXPECT_EQ(ctx.requests.size(), 1u);
  EXPECT_EQ(editor->InitialSize().Width, 543);
  EXPECT_EQ(geometry().width, 543);
  // Attached, the scale factor's request fails with the host's error.
  EXPECT_EQ(editor->SetScaleFactor(1.5f).Message(), "host resizeView returned 1");
  // The factor had asked for 815 x 638; after the refusal the target is again the size the window
  // has.
  EXPECT_EQ(editor->InitialSize().Width, 543);
  EXPECT_EQ(editor->InitialSize().Height, 425);
  EXPECT_EQ(ctx.requests.size(), 2u);
  // The size it already has needs no request.
  EXPECT_FALSE(editor->SetScaleFactor(1));
  EXPECT_EQ(ctx.requests.size(), 2u);
}

TEST_F(EditorLifecycle, RemovalInsideHostCallsIsSurvivedAndLeavesItDetached) {
  // Removed while the timer is being registered: the new timer is stopped.
  ctx.duringTimer = [this] { editor->Remove(); };
  EXPECT_EQ(attach().Message(), "Quarrion X11 editor was removed during timer registration");
  EXPECT_EQ(ctx.running(), 0);
  // The removal ran before this timer was registered, so it is Attach that has to stop it on
  // noticing the change.
  EXPECT_EQ(ctx.stops, 1);
  EXPECT_EQ(children(), 0);

  // Removed while the host resizes it.
  ASSERT_FALSE(editor->SetScaleFactor(2));
  ctx.duringResize = [this](EditorSize) { editor->Remove(); };
  EXPECT_EQ(attach().Message(), "Quarrion X11 editor was removed during attachment");
  EXPECT_EQ(ctx.running(), 0);
  EXPECT_EQ(children(), 0);

  // Removed and attached again inside the request: the new attachment
  // stands, the old call does not touch it.
  ASSERT_FALSE(editor->SetScaleFactor(1));
  ASSERT_FALSE(attach());
  ctx.duringResize = [this](EditorSize) {
    editor->Remove();
    EXPECT_FALSE(attach());
  };
  // The step removes and reattaches while this call waits for the host. On return the attachment
  // is a different one, so the call stops without an error and leaves the new window and timer
  // alone.
  EXPECT_FALSE(editor->SetScaleFactor(2));
  EXPECT_NE(editor->Window(), nullptr);
  EXPECT_EQ(children(), 1);
  EXPECT_EQ(ctx.running(), 1);
}

TEST_F(EditorLifecycle, ATimerThatCannotStartFailsTheAttachAndClosesTheWindow) {
  ctx.refuseTimer = true;
  EXPECT_EQ(attach().Message(), "not implemented");
  EXPECT_EQ(editor->Window(), nullptr);
  EXPECT_EQ(children(), 0);
  ctx.refuseTimer = false;
  EXPECT_FALSE(attach());
}

TEST_F(EditorLifecycle, AWindowDestroyedByTheHostRemovesTheEditorOnTheNextTick) {
  ASSERT_FALSE(attach());
  const xcb_window_t child = host->FirstChild(parent);
  xcb_destroy_window(host->conn(), child);
  host->Sync();
  // News of the destroyed window may not have arrived by the first tick, so several are allowed,
  // with a limit that turns a missed one into a failure.
  for (int i = 0; i < 50 && editor->Window() != nullptr; ++i) {
    if (ctx.ticks[0]) ctx.ticks[0]();
  }
  EXPECT_EQ(editor->Window(), nullptr);
  EXPECT_EQ(ctx.stops, 1);
}

TEST_F(EditorLifecycle, TheWindowShowsExactlyTheComposedPanelAtEveryScale) {
  for (float scale : {1.0f, 2.0f, 1.5f}) {
    SCOPED_TRACE(scale);
    // The host answers the editor's request at once.
    ctx.duringResize = [this](EditorSize s) { EXPECT_FALSE(editor->Resize(s)); };
    ASSERT_FALSE(editor->SetScaleFactor(scale));
    ASSERT_FALSE(attach());
    const EditorSize size = editor->Size();
    EXPECT_EQ(size.Width, std::lround(543 * scale));
    ASSERT_NE(editor->controls.composer.picture(), nullptr);
    ASSERT_TRUE(editor->controls.composer.showing(size));
    const auto rgba = editor->controls.composer.picture()->Bytes();
    host->Sync();
    // Without this wait the image could be read back while part of the panel is still unsent.
    ASSERT_TRUE(allSent(*editor->Window()));  // the editor's drawing has reached the server
    const auto shown = host->GetImage(host->FirstChild(parent), size.Width, size.Height);
    ASSERT_EQ(shown.size(), static_cast<size_t>(size.Width) * size.Height);
    int differing = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
      // Packs the bytes as 0xRRGGBB: 0x12, 0x34, 0x56 become 0x123456. The server's top byte is
      // masked off below because it carries no colour.
      const uint32_t want =
          (uint32_t{rgba[4 * i]} << 16) | (uint32_t{rgba[4 * i + 1]} << 8) | rgba[4 * i + 2];
      differing += (shown[i] & 0xffffff) != want ? 1 : 0;
    }
    // Differences are counted and checked once, so a wrong picture gives one failure with a number
    // and not one for each pixel.
    EXPECT_EQ(differing, 0);
    // Attach refuses an editor that is still attached, so each scale needs a removal before the
    // next.
    editor->Remove();
  }
}

TEST_F(EditorLifecycle, TheProcessorMakesTheEditorOnceInstalled) {
  // The factory belongs to the class and not to one processor, so it is cleared first in case it
  // was installed earlier in the process.
  processor::SetEditorFactory(nullptr);
  EXPECT_EQ(p->CreateEditor(ctx.make()), nullptr);
  installBassEditor();
  auto view = p->CreateEditor(ctx.make());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->InitialSize().Width, 543);
  EXPECT_EQ(view->InitialSize().Height, 425);
  // The optional interfaces are reached by casting from the returned view, so the object itself
  // has to implement them.
  EXPECT_NE(dynamic_cast<tessel::plugin::ScalableEditor*>(view.get()), nullptr);
  auto* input = dynamic_cast<tessel::plugin::EditorInput*>(view.get());
  ASSERT_NE(input, nullptr);
  // While detached, input is reported as not handled.
  EXPECT_FALSE(input->OnKey({'a', 0, 0}, true));
  EXPECT_FALSE(input->OnWheel(1));  // detached
}

}  // namespace
}  // namespace quarrion::bass

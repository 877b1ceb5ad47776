/*
 * Checks the panel at two levels. The queue tests need no X server: they hand made-up native
 * events to a bare Queue, then take the results out and compare them in order. The window tests
 * run against a real server under the Xvfb fixture, where the host's connection plays both host
 * and user (moving the pointer, pressing keys, destroying the parent) while the panel listens on a
 * connection of its own. Because the two connections are not ordered against each other, those
 * tests synchronise or poll before they look at a result.
 */
#include "internal/wendlepanel/panel.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <thread>
#include <vector>

#include "framework/ui/native/x11_window.h"
#include "xvfb/xvfb.h"

namespace tessel::wendlepanel {
namespace {

native::Event Native(native::EventKind kind, double x = 0, double y = 0, uint32_t raw = 0,
                     uint32_t state = 0) {
  native::Event e;
  e.Kind = kind;
  e.X = x;
  e.Y = y;
  e.RawButton = raw;
  e.RawState = state;
  return e;
}

TEST(PanelQueue, PointerEventsKeepRawButtonAndStateAndTruncateCoordinates) {
  Queue q;
  EXPECT_TRUE(q.Translate(Native(native::EventPointerDown, 10.9, 3.2, 1, 0x11)));
  EXPECT_TRUE(q.Translate(Native(native::EventPointerMove, -2.7, 5.99, 1, 0x100)));
  // Neither coordinate fits an int, and a bare cast of such a double is undefined, so the expected
  // values are the int limits. The lower one is written -2147483647 - 1 because 2147483648 is no
  // int literal.
  EXPECT_TRUE(q.Translate(Native(native::EventPointerUp, 1e30, -1e30, 3, 4)));
  // The raw button 9 on both crossings is there to be dropped: the table expects button 0.
  EXPECT_TRUE(q.Translate(Native(native::EventPointerEnter, 1, 2, 9)));
  EXPECT_TRUE(q.Translate(Native(native::EventPointerLeave, 3, 4, 9)));
  struct Want {
    int kind, x, y, button;
    unsigned mods;
  } want[] = {
      {Press, 10, 3, 1, 0x11},
      {Motion, -2, 5, 0, 0x100},  // motion never carries a button
      {Release, 2147483647, -2147483647 - 1, 3, 4},
      {Enter, 1, 2, 0, 0},
      {Leave, 3, 4, 0, 0},
  };
  for (const auto& w : want) {
    auto e = q.Take();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Kind, w.kind);
    EXPECT_EQ(e->X, w.x);
    EXPECT_EQ(e->Y, w.y);
    EXPECT_EQ(e->Button, w.button);
    EXPECT_EQ(e->Modifiers, w.mods);
  }
  EXPECT_FALSE(q.Take());
}

TEST(PanelQueue, WheelClickQueuesPressThenRelease) {
  Queue q;
  auto wheel = Native(native::EventWheel, 7.5, 8.5, 4);
  wheel.WheelY = 1;
  EXPECT_TRUE(q.Translate(wheel));
  ASSERT_EQ(q.Size(), 2u);
  auto press = q.Take();
  EXPECT_EQ(press->Kind, Press);
  EXPECT_EQ(press->Button, 4);
  EXPECT_EQ(press->X, 7);
  EXPECT_EQ(q.Size(), 1u);
  auto release = q.Take();
  EXPECT_EQ(release->Kind, Release);
  EXPECT_EQ(release->Button, 4);
  // The editor says which steps it uses; both events are queued either way.
  q.usesWheel = [](const Event& e) { return e.X < 5 && e.Kind == Press; };
  // The predicate sees the queued form of the event: 7.5 has become 7, which is not below 5, so
  // the step counts as unused. At X = 2 it is used. Two steps of two events each leave four in the
  // queue.
  EXPECT_FALSE(q.Translate(wheel));
  wheel.X = 2;
  EXPECT_TRUE(q.Translate(wheel));
  EXPECT_EQ(q.Size(), 4u);
}

TEST(PanelQueue, KeysAreQueuedAndReportedUnusedUnlessTheEditorSaysSo) {
  Queue q;
  auto down = Native(native::EventKeyDown, 0, 0, 0, 1);
  down.RawKey = 'A';
  auto up = down;
  up.Kind = native::EventKeyUp;
  // With no usesKey set the answer is false even though the press is queued: the answer only
  // decides whether the host gets the key too.
  EXPECT_FALSE(q.Translate(down));
  EXPECT_FALSE(q.Translate(up));  // releases are not queued
  ASSERT_EQ(q.Size(), 1u);
  auto k = q.Take();
  EXPECT_EQ(k->Kind, KeyDown);
  EXPECT_EQ(k->Key, uint64_t{'A'});
  EXPECT_EQ(k->Modifiers, 1u);
  EXPECT_EQ(k->X, 0);

  int asked = 0;
  q.usesKey = [&](const Event& e) {
    ++asked;
    return e.Key == 'A';
  };
  // With physical keys on, the release is queued and put to usesKey as well, hence two questions
  // for one keystroke.
  q.physicalKeys = true;
  EXPECT_TRUE(q.Translate(down));
  EXPECT_TRUE(q.Translate(up));
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(q.Take()->Kind, KeyDown);
  EXPECT_EQ(q.Take()->Kind, KeyUp);
}

TEST(PanelQueue, OtherKindsMapOneToOne) {
  Queue q;
  auto clip = Native(native::EventClipboard);
  clip.Text = "paste";
  clip.Ok = true;
  // The order here must match the list of expected kinds below; a native FocusOut comes out as
  // Blur.
  for (auto k : {native::EventExpose, native::EventFocusIn, native::EventFocusOut,
                 native::EventDestroyed, native::EventCaptureLost})
    EXPECT_TRUE(q.Translate(Native(k)));
  EXPECT_TRUE(q.Translate(clip));
  // These two must leave nothing behind: an entry from either would turn up after the clipboard
  // event and fail the later takes.
  EXPECT_FALSE(q.Translate(Native(native::EventBackingChanged)));
  EXPECT_FALSE(q.Translate(Native(native::EventNone)));
  for (int want : {Expose, FocusIn, Blur, Destroy, CaptureLost}) EXPECT_EQ(q.Take()->Kind, want);
  auto c = q.Take();
  EXPECT_EQ(c->Kind, Clipboard);
  EXPECT_EQ(c->Text, "paste");
  EXPECT_TRUE(c->HasText);
  auto resized = Native(native::EventResized);
  resized.Width = 900;
  resized.Height = 480;
  EXPECT_TRUE(q.Translate(resized));
  auto r = q.Take();
  EXPECT_EQ(r->Kind, Resized);
  EXPECT_EQ(r->Width, 900);
  EXPECT_EQ(r->Height, 480);
  EXPECT_FALSE(q.Take());
}

class PanelWindow : public xvfb::XvfbTest {
 protected:
  xcb_window_t parent = 0;

  // Leaves the parent's id in `parent` for tests that destroy or reuse it, and drains the opening
  // events so that a test starts with nothing pending. Null when the panel did not open.
  std::unique_ptr<Window> Open(int32_t w, int32_t h) {
    parent = host->CreateHostWindow(static_cast<uint16_t>(w + 20), static_cast<uint16_t>(h + 20));
    auto p = Window::OpenX11(parent, w, h, "Quarrion Editor");
    if (p) Drain(*p);
    return p;
  }
  // Takes events until `kind` comes (true) or two seconds pass.
  bool NextUntil(Window& p, int kind, std::vector<Event>* seen = nullptr) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
      while (auto e = p.Next()) {
        // Stored before the kind is compared, so after a true answer seen->back() is the awaited
        // event itself.
        if (seen) seen->push_back(*e);
        if (e->Kind == kind) return true;
      }
      // Next never waits, so the loop has to; the short sleep keeps it from spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  void Drain(Window& p) {
    host->Sync();
    pollfd f{p.Descriptor(), POLLIN, 0};
    // Gives events up to 20 ms to arrive. The result is ignored, since none arriving is fine too.
    // The loop below also passes over KindNothing events, which are values and not an empty
    // answer.
    poll(&f, 1, 20);
    while (p.Next()) {
    }
  }
  // X window ids hold across connections, so the host's connection can use this one to read the
  // panel's title and pixels or give it the focus.
  xcb_window_t Child(Window& p) {
    return dynamic_cast<native::x11Window*>(p.Native().backend())->windowID();
  }
};

TEST_F(PanelWindow, OpensTitledChildOrNothing) {
  auto p = Open(120, 80);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Width(), 120);
  EXPECT_EQ(p->Height(), 80);
  EXPECT_TRUE(p->Alive());
  // The length of 64 counts 4-byte units, so up to 256 bytes of title. The reply belongs to the
  // caller and is freed below.
  auto* r = xcb_get_property_reply(
      host->conn(),
      xcb_get_property(host->conn(), 0, Child(*p), XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 64),
      nullptr);
  ASSERT_TRUE(r);
  EXPECT_EQ(std::string(static_cast<const char*>(xcb_get_property_value(r)),
                        static_cast<size_t>(xcb_get_property_value_length(r))),
            "Quarrion Editor");
  free(r);
  EXPECT_EQ(Window::OpenX11(0, 120, 80, "x"), nullptr);
  EXPECT_EQ(Window::OpenX11(parent, 0, 80, "x"), nullptr);
  EXPECT_EQ(Window::OpenX11(0x1FFFFFF, 120, 80, "x"), nullptr);
}

TEST_F(PanelWindow, DrawPresentsWholePicturesAndIgnoresShortOnes) {
  auto p = Open(30, 20);
  ASSERT_TRUE(p);
  // Alpha stays 0 throughout, yet full red and blue are expected on screen: alpha does not dim the
  // picture.
  std::vector<uint8_t> red(30 * 20 * 4), blue(30 * 20 * 4);
  for (size_t i = 0; i < red.size(); i += 4) {
    red[i] = 255;
    blue[i + 2] = 255;
  }
  p->Draw(red);
  // The round trip makes the server finish the panel's drawing before the host reads the pixels
  // over its own connection.
  ASSERT_TRUE(p->Alive());
  auto px = host->GetImage(Child(*p), 30, 20);
  ASSERT_EQ(px.size(), 600u);
  EXPECT_EQ(px[0], 0xFF0000u);
  EXPECT_EQ(px[599], 0xFF0000u);
  // 2399 bytes, one short of 30 x 20 x 4, so the red picture must stay.
  p->Draw(std::span<const uint8_t>(blue).first(blue.size() - 1));
  ASSERT_TRUE(p->Alive());
  EXPECT_EQ(host->GetImage(Child(*p), 30, 20)[599], 0xFF0000u) << "a short picture was drawn";
  blue.push_back(7);  // longer is fine: the first width x height pixels
  p->Draw(blue);
  ASSERT_TRUE(p->Alive());
  EXPECT_EQ(host->GetImage(Child(*p), 30, 20)[599], 0x0000FFu);
}

TEST_F(PanelWindow, NextPumpsOneX11EventAtATime) {
  auto p = Open(100, 80);
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->Next()) << "nothing pending";
  // The panel's corner lies at 10, 10 in the pointer's coordinates, so 50, 40 here is reported as
  // 40, 30.
  host->MovePointer(10 + 40, 10 + 30);
  Drain(*p);
  // One wheel click: the press gives Press and Release, the X11 release
  // nothing (kind -1).
  host->Button(4, true);
  host->Button(4, false);
  auto first = p->Next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Kind, Press);
  EXPECT_EQ(first->Button, 4);
  EXPECT_EQ(first->X, 40);
  EXPECT_EQ(first->Y, 30);
  auto second = p->Next();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Kind, Release);
  EXPECT_EQ(second->Button, 4);
  auto third = p->Next();
  ASSERT_TRUE(third);
  EXPECT_EQ(third->Kind, KindNothing);
  EXPECT_EQ(third->Button, 0);
  EXPECT_FALSE(p->Next());

  // With input watched, crossings and keys come in (motion only while a
  // button is held); key releases give nothing.
  p->WatchInput();
  ASSERT_TRUE(p->Alive());  // a round trip: the wider input is selected
  // The server sends keys to the focused window; waiting for FocusIn makes sure the key below is
  // not sent too early.
  xcb_set_input_focus(host->conn(), XCB_INPUT_FOCUS_PARENT, Child(*p), XCB_CURRENT_TIME);
  host->Sync();
  ASSERT_TRUE(NextUntil(*p, FocusIn));
  // The pointer is already inside, so it must leave first for an Enter to occur.
  host->MovePointer(300, 300);
  host->MovePointer(10 + 41, 10 + 31);
  std::vector<Event> seen;
  ASSERT_TRUE(NextUntil(*p, Enter, &seen));
  EXPECT_EQ(seen.back().Button, 0);
  EXPECT_EQ(seen.back().X, 41);
  const uint8_t a = host->KeycodeFor('a');
  host->Key(a, true);
  seen.clear();
  ASSERT_TRUE(NextUntil(*p, KeyDown, &seen));
  EXPECT_EQ(seen.back().Key, uint64_t{'a'});
  host->Key(a, false);
  host->Sync();
  std::optional<Event> up;
  // Takes the first event of whatever kind, for about a second at most; NextUntil would skip an
  // unwanted one and hide it.
  for (int i = 0; i < 1000 && !up; ++i) {
    up = p->Next();
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(up);
  EXPECT_EQ(up->Kind, KindNothing);
}

TEST_F(PanelWindow, ResizeCloseAndDestroy) {
  auto p = Open(50, 40);
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->Resize(70, 60));
  EXPECT_EQ(p->Width(), 70);
  // A refused size must leave the recorded 70 x 60 untouched.
  EXPECT_FALSE(p->Resize(0, 60));
  EXPECT_EQ(p->Width(), 70);
  EXPECT_EQ(p->Height(), 60);
  ASSERT_TRUE(p->Capture());
  p->EndCapture();
  EXPECT_EQ(p->Modifiers() & 1, 0u);

  // The host destroying its window reaches the editor as Destroy.
  xcb_destroy_window(host->conn(), parent);
  host->Sync();
  ASSERT_TRUE(NextUntil(*p, Destroy));
  EXPECT_FALSE(p->Alive());

  p->Close();
  EXPECT_FALSE(p->Next());
  EXPECT_FALSE(p->Capture());
  EXPECT_FALSE(p->Resize(80, 80));
  // Full size for 70 x 60, so a short buffer is not what makes Draw do nothing.
  std::vector<uint8_t> pic(70 * 60 * 4);
  p->Draw(pic);
  p->Focus();
  EXPECT_EQ(p->Modifiers(), 0u);
  // A second Close must be harmless, as the destructor closes once more.
  p->Close();
}

}  // namespace
}  // namespace tessel::wendlepanel

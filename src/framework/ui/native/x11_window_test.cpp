// The native window against a real X server (a private Xvfb), with a
// parent window that the test creates and watches as a host would.
#include "framework/ui/native/x11_window.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "framework/ui/native/native.h"
#include "xvfb/xvfb.h"

namespace tessel::native {
namespace {

using EventPtr = std::unique_ptr<xcb_generic_event_t, void (*)(void*)>;

// A w x h RGBA picture whose pixel (x, y) is (x, y, x + y, 255) modulo 256.
std::vector<uint8_t> Pattern(int w, int h) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* q =
          &p[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
      q[0] = static_cast<uint8_t>(x);
      q[1] = static_cast<uint8_t>(y);
      q[2] = static_cast<uint8_t>(x * 3 + y);
      q[3] = 255;
    }
  return p;
}

// The ZPixmap word the common visual stores for an RGBA pixel.
uint32_t Word(const uint8_t* rgba) {
  return static_cast<uint32_t>(rgba[0]) << 16 | static_cast<uint32_t>(rgba[1]) << 8 | rgba[2];
}

// Compares a read-back window with `src` sampled nearest-lower to w x h.
::testing::AssertionResult Shows(const std::vector<uint32_t>& got, const std::vector<uint8_t>& src,
                                 int sw, int sh, int w, int h, uint32_t xbyte = 0) {
  if (got.size() != static_cast<size_t>(w * h))
    return ::testing::AssertionFailure() << "read back " << got.size() << " pixels";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int sx = sw * x / w, sy = sh * y / h;
      const uint32_t want = Word(&src[static_cast<size_t>(sy * sw + sx) * 4]) | xbyte;
      const uint32_t have = got[static_cast<size_t>(y * w + x)];
      if (have != want)
        return ::testing::AssertionFailure()
               << "pixel " << x << "," << y << " is 0x" << std::hex << have << ", want 0x" << want;
    }
  return ::testing::AssertionSuccess();
}

class NativeWindow : public xvfb::XvfbTest {
 protected:
  std::vector<Event> events;
  bool consume = true;
  xcb_window_t parent = 0;

  std::unique_ptr<Window> OpenChild(Size size, InputMask input = 0, uint32_t parentEvents = 0,
                                    uint8_t depth = 0) {
    parent = host->CreateHostWindow(static_cast<uint16_t>(size.Width + 20),
                                    static_cast<uint16_t>(size.Height + 20), parentEvents, depth);
    Options o;
    o.Size = size;
    o.Title = "Quarrion Editor";
    o.Input = input;
    o.Handler = [this](Window&, const Event& e) {
      events.push_back(e);
      return consume;
    };
    auto w = Open("X11EmbedWindowID", parent, std::move(o));
    EXPECT_TRUE(w.has_value()) << (w ? "" : w.error().Message());
    if (!w) return nullptr;
    // Mapped and shown once its first Expose has come in.
    PumpUntil(**w, [&] { return Has(EventExpose); });
    events.clear();
    return std::move(*w);
  }

  static x11Window& X11(Window& w) { return *dynamic_cast<x11Window*>(w.backend()); }

  bool Has(EventKind k) const {
    for (const auto& e : events)
      if (e.Kind == k) return true;
    return false;
  }
  std::vector<Event> Only(EventKind k) const {
    std::vector<Event> out;
    for (const auto& e : events)
      if (e.Kind == k) out.push_back(e);
    return out;
  }

  // Pumps until `done` or two seconds have passed.
  // Pumps until `done`; the bound only ends a hung test (a loaded machine
  // may take seconds to deliver another connection's input).
  bool PumpUntil(Window& w, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
      w.Pump(64);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }
  // Pumps everything that has arrived (one round trip's worth); then one
  // round trip of the window's own, so that what it sent has been processed.
  void Settle(Window& w) {
    host->Sync();
    // The server has sent what it had for the window by now, though it may
    // not have reached the window's socket yet.
    pollfd p{w.Descriptor(), POLLIN, 0};
    poll(&p, 1, 20);
    while (w.Pump(64) == 64) {
    }
    (void)Drawn(w);
  }

  Image Img(const std::vector<uint8_t>& p, int w, int h) { return Image{p, w * 4, w, h}; }

  // What a present could not send at once (the socket was full) goes with
  // the following pumps; then a round trip: the server has drawn it all.
  static bool Drawn(Window& w) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!X11(w).pendingRects().empty() && std::chrono::steady_clock::now() < end) {
      w.Pump(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return X11(w).pendingRects().empty() && w.Alive();
  }

  // The host gives the child the keyboard focus (the child never takes it).
  void GiveFocus(Window& w) {
    xcb_set_input_focus(host->conn(), XCB_INPUT_FOCUS_PARENT, X11(w).windowID(), XCB_CURRENT_TIME);
    host->Sync();
  }

  // Sends a key event to `to` from the host's connection, as a host that
  // hands keys back to a plug-in does.
  void SendKey(xcb_window_t to, bool press, uint8_t code, uint32_t time, uint32_t state = 0) {
    xcb_key_press_event_t k{};
    k.response_type = press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
    k.detail = code;
    k.time = time;
    k.root = host->root();
    k.event = to;
    k.state = static_cast<uint16_t>(state);
    k.same_screen = 1;
    xcb_send_event(host->conn(), 0, to, 0, reinterpret_cast<const char*>(&k));
    host->Sync();
  }

  // Key events the host's connection has received, in order.
  std::vector<xcb_key_press_event_t> HostKeys() {
    std::vector<xcb_key_press_event_t> out;
    for (auto& e : host->DrainEvents()) {
      const uint8_t t = e->response_type & 0x7F;
      if (t == XCB_KEY_PRESS || t == XCB_KEY_RELEASE)
        out.push_back(*reinterpret_cast<xcb_key_press_event_t*>(e.get()));
    }
    return out;
  }

  std::string Property(xcb_window_t w, xcb_atom_t prop, xcb_atom_t* type, uint8_t* format) {
    auto* r = xcb_get_property_reply(
        host->conn(), xcb_get_property(host->conn(), 0, w, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
        nullptr);
    if (!r) return "";
    std::string v(static_cast<const char*>(xcb_get_property_value(r)),
                  static_cast<size_t>(xcb_get_property_value_length(r)));
    *type = r->type;
    *format = r->format;
    free(r);
    return v;
  }
  xcb_atom_t Atom(const char* name) {
    auto* r = xcb_intern_atom_reply(
        host->conn(), xcb_intern_atom(host->conn(), 0, static_cast<uint16_t>(strlen(name)), name),
        nullptr);
    xcb_atom_t a = r ? r->atom : 0;
    free(r);
    return a;
  }
};

TEST_F(NativeWindow, OpensAsMappedChildWithParentsVisualTitleAndXEmbedInfo) {
  for (uint8_t depth : {uint8_t{24}, uint8_t{32}}) {
    SCOPED_TRACE(depth);
    auto w = OpenChild({64, 48}, 0, 0, depth);
    ASSERT_TRUE(w);
    const xcb_window_t child = X11(*w).windowID();
    EXPECT_EQ(host->FirstChild(parent), child);
    auto* pa = xcb_get_window_attributes_reply(
        host->conn(), xcb_get_window_attributes(host->conn(), parent), nullptr);
    auto* ca = xcb_get_window_attributes_reply(
        host->conn(), xcb_get_window_attributes(host->conn(), child), nullptr);
    auto* cg = xcb_get_geometry_reply(host->conn(), xcb_get_geometry(host->conn(), child), nullptr);
    ASSERT_TRUE(pa && ca && cg);
    EXPECT_EQ(ca->visual, pa->visual);
    EXPECT_EQ(ca->_class, XCB_WINDOW_CLASS_INPUT_OUTPUT);
    EXPECT_EQ(ca->map_state, XCB_MAP_STATE_VIEWABLE);
    EXPECT_EQ(cg->depth, depth);
    EXPECT_EQ(cg->x, 0);
    EXPECT_EQ(cg->y, 0);
    EXPECT_EQ(cg->width, 64);
    EXPECT_EQ(cg->height, 48);
    EXPECT_EQ(cg->border_width, 0);
    free(pa);
    free(ca);
    free(cg);

    xcb_atom_t type = 0;
    uint8_t format = 0;
    EXPECT_EQ(Property(child, XCB_ATOM_WM_NAME, &type, &format), "Quarrion Editor");
    EXPECT_EQ(type, XCB_ATOM_STRING);
    EXPECT_EQ(format, 8);
    const xcb_atom_t info = Atom("_XEMBED_INFO");
    std::string v = Property(child, info, &type, &format);
    ASSERT_EQ(v.size(), 8u);
    uint32_t words[2];
    memcpy(words, v.data(), 8);
    EXPECT_EQ(words[0], 0u);  // protocol version
    EXPECT_EQ(words[1], 1u);  // mapped
    EXPECT_EQ(type, info);
    EXPECT_EQ(format, 32);

    // A depth-32 window keeps its fourth byte opaque.
    auto p = Pattern(64, 48);
    ASSERT_TRUE(w->PresentRect(Img(p, 64, 48), {0, 0, 64, 48}).ok());
    ASSERT_TRUE(w->Alive());  // a round trip: the image has been drawn
    EXPECT_TRUE(
        Shows(host->GetImage(child, 64, 48), p, 64, 48, 64, 48, depth == 32 ? 0xFF000000u : 0));
  }
}

TEST_F(NativeWindow, OpenRefusesBadArgumentsAndParents) {
  const xcb_window_t good = host->CreateHostWindow(50, 50);
  struct Case {
    const char* name;
    std::string platform;
    uintptr_t parent;
    Size size;
    const char* want;
  } cases[] = {
      {"parent 0", "X11EmbedWindowID", 0, {10, 10}, "native: invalid parent or size"},
      {"zero width", "X11EmbedWindowID", good, {0, 10}, "native: invalid parent or size"},
      {"negative height", "X11EmbedWindowID", good, {10, -1}, "native: invalid parent or size"},
      {"beyond X11's sizes",
       "X11EmbedWindowID",
       good,
       {40000, 10},
       "native: invalid parent or size"},
      {"parent beyond 32 bits",
       "X11EmbedWindowID",
       uintptr_t{1} << 33,
       {10, 10},
       "native: invalid parent or size"},
      {"trailing blank", "X11EmbedWindowID ", good, {10, 10}, "native: unsupported"},
      {"another platform", "HWND", good, {10, 10}, "native: unsupported"},
  };
  // None of these may reach the display: with a display that cannot be
  // reached they still give their own errors.
  const std::string display = getenv("DISPLAY");
  setenv("DISPLAY", ":65000", 1);
  for (const auto& c : cases) {
    auto w = Open(c.platform, c.parent, Options{c.size, "t", 0, nullptr, false});
    ASSERT_FALSE(w.has_value()) << c.name;
    EXPECT_EQ(w.error().Message(), c.want) << c.name;
  }
  auto nodisplay = Open("X11EmbedWindowID", good, Options{{10, 10}, "t", 0, nullptr, false});
  ASSERT_FALSE(nodisplay.has_value());
  EXPECT_EQ(nodisplay.error().Message(), "native: connect to X11 display: xcb: connection failed");
  setenv("DISPLAY", display.c_str(), 1);

  auto gone = Open("X11EmbedWindowID", 0x1FFFFFF, Options{{10, 10}, "t", 0, nullptr, false});
  ASSERT_FALSE(gone.has_value());
  EXPECT_TRUE(Is(gone.error(), ErrParentGone()));

  xcb_window_t inputOnly = xcb_generate_id(host->conn());
  xcb_create_window(host->conn(), 0, inputOnly, host->root(), 0, 0, 10, 10, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  host->Sync();
  auto io = Open("X11EmbedWindowID", inputOnly, Options{{10, 10}, "t", 0, nullptr, false});
  ASSERT_FALSE(io.has_value());
  EXPECT_EQ(io.error().Message(), "native: X11 parent is not an InputOutput window");

  auto passive = Open("X11EmbedWindowID", good, Options{{10, 10}, "t", 0, nullptr, true});
  ASSERT_FALSE(passive.has_value());
  EXPECT_TRUE(Is(passive.error(), ErrUnsupported()));
}

TEST_F(NativeWindow, PresentedFramesReadBackAtTheirSizeAndScaledTwice) {
  auto w = OpenChild({1086, 574});
  ASSERT_TRUE(w);
  const xcb_window_t child = X11(*w).windowID();
  // The design-size picture fills the window as 2 x 2 blocks.
  auto small = Pattern(543, 287);
  ASSERT_TRUE(w->PresentRect(Img(small, 543, 287), {0, 0, 543, 287}).ok());
  ASSERT_TRUE(Drawn(*w));
  EXPECT_TRUE(Shows(host->GetImage(child, 1086, 574), small, 543, 287, 1086, 574));
  // A picture of the window's own size shows one to one.
  auto big = Pattern(1086, 574);
  ASSERT_TRUE(w->PresentRect(Img(big, 1086, 574), {0, 0, 1086, 574}).ok());
  ASSERT_TRUE(Drawn(*w));
  EXPECT_TRUE(Shows(host->GetImage(child, 1086, 574), big, 1086, 574, 1086, 574));
}

TEST_F(NativeWindow, ChangedRectanglesAreTheOnlyPartsConvertedAndSent) {
  auto w = OpenChild({40, 30});
  ASSERT_TRUE(w);
  x11Window& x = X11(*w);
  auto a = Pattern(40, 30);
  ASSERT_TRUE(w->PresentRect(Img(a, 40, 30), {0, 0, 40, 30}).ok());
  EXPECT_EQ(x.convertedRows(), 30u);
  auto b = a;
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(~b[i]);
  // Only two parts of b are shown; the rest of the window keeps a.
  const uint64_t bytes = x.sentBytes();
  const Rect parts[] = {{5, 10, 20, 15}, {30, 2, 34, 4}};
  ASSERT_TRUE(w->PresentRects(Img(b, 40, 30), parts).ok());
  EXPECT_EQ(x.convertedRows(), 37u);
  EXPECT_EQ(x.sentBytes() - bytes, (15u * 5 + 4 * 2) * 4 + 2 * 24);
  ASSERT_TRUE(Drawn(*w));
  auto got = host->GetImage(x.windowID(), 40, 30);
  ASSERT_EQ(got.size(), 1200u);
  auto inside = [&](int px, int py) {
    for (const Rect& r : parts)
      if (px >= r.X0 && px < r.X1 && py >= r.Y0 && py < r.Y1) return true;
    return false;
  };
  int wrong = 0;
  for (int y = 0; y < 30; ++y)
    for (int px = 0; px < 40; ++px) {
      const auto& src = inside(px, y) ? b : a;
      wrong +=
          got[static_cast<size_t>(y * 40 + px)] != Word(&src[static_cast<size_t>(y * 40 + px) * 4]);
    }
  EXPECT_EQ(wrong, 0);
  // After a resize the retained frame is stale: everything is converted.
  ASSERT_TRUE(w->Resize({40, 20}).ok());
  ASSERT_TRUE(w->PresentRect(Img(a, 40, 30), {0, 0, 10, 10}).ok());
  EXPECT_EQ(x.convertedRows(), 57u);
}

TEST_F(NativeWindow, ImagesGoInBandsWithinTheRequestLimitAndTheSocketsBuffer) {
  auto w = OpenChild({1086, 574});
  ASSERT_TRUE(w);
  const uint64_t before = X11(*w).putImages();
  const size_t rowsPerBand = X11(*w).bandBytes() / (1086 * 4);
  ASSERT_GE(rowsPerBand, 1u);
  EXPECT_LE(X11(*w).bandBytes(), X11(*w).display().maxRows);
  auto big = Pattern(1086, 574);
  ASSERT_TRUE(w->PresentRect(Img(big, 1086, 574), {0, 0, 1086, 574}).ok());
  ASSERT_TRUE(Drawn(*w));
  EXPECT_EQ(X11(*w).putImages() - before, (574 + rowsPerBand - 1) / rowsPerBand);
  EXPECT_TRUE(Shows(host->GetImage(X11(*w).windowID(), 1086, 574), big, 1086, 574, 1086, 574));

  // A server whose big requests stop at 1 MiB takes no band over it.
  std::string why;
  auto small = xvfb::Server::Start({"-maxbigreqsize", "1", "-screen", "0", "2100x1200x24"}, why);
  ASSERT_TRUE(small) << why;
  xvfb::Client other(small->Display().c_str());
  ASSERT_TRUE(other.ok());
  const std::string display = getenv("DISPLAY");
  setenv("DISPLAY", small->Display().c_str(), 1);
  const xcb_window_t p = other.CreateHostWindow(2020, 1120);
  auto banded = Open("X11EmbedWindowID", p, Options{{2000, 1100}, "", 0, nullptr, false});
  setenv("DISPLAY", display.c_str(), 1);
  ASSERT_TRUE(banded.has_value()) << banded.error().Message();
  x11Window& bx = X11(**banded);
  EXPECT_LE(bx.bandBytes(), bx.display().maxRows);
  auto huge = Pattern(2000, 1100);
  ASSERT_TRUE((*banded)->PresentRect(Img(huge, 2000, 1100), {0, 0, 2000, 1100}).ok());
  ASSERT_TRUE(Drawn(**banded)) << "a band over the limit would have cost the connection";
  EXPECT_TRUE(Shows(other.GetImage(bx.windowID(), 2000, 1100), huge, 2000, 1100, 2000, 1100));
}

TEST_F(NativeWindow, ExposedPartsAreResentFromTheRetainedFrameAndNothingIsRedrawn) {
  auto w = OpenChild({60, 40});
  ASSERT_TRUE(w);
  x11Window& x = X11(*w);
  // Without a picture yet, an exposure asks the handler to draw.
  xcb_clear_area(host->conn(), 1, x.windowID(), 0, 0, 0, 0);
  host->Sync();
  ASSERT_TRUE(PumpUntil(*w, [&] { return Has(EventExpose); }));
  auto p = Pattern(60, 40);
  ASSERT_TRUE(w->PresentRect(Img(p, 60, 40), {0, 0, 60, 40}).ok());
  ASSERT_TRUE(Drawn(*w));
  const uint64_t rows = x.convertedRows(), bytes = x.sentBytes();

  // Clearing part of the window paints it black and makes the server
  // expose that part: it alone is sent again, unconverted, and the handler
  // hears nothing.
  events.clear();
  xcb_clear_area(host->conn(), 1, x.windowID(), 10, 5, 20, 8);
  host->Sync();
  EXPECT_EQ(host->GetImage(x.windowID(), 60, 40)[5 * 60 + 10], 0u);
  ASSERT_TRUE(PumpUntil(*w, [&] { return x.sentBytes() > bytes; }));
  ASSERT_TRUE(Drawn(*w));
  EXPECT_EQ(x.convertedRows(), rows);
  EXPECT_EQ(x.sentBytes() - bytes, 20u * 8 * 4 + 24);
  EXPECT_TRUE(Shows(host->GetImage(x.windowID(), 60, 40), p, 60, 40, 60, 40));
  EXPECT_FALSE(Has(EventExpose));

  // Each part of a series is sent again, and still nothing is redrawn.
  auto expose = [&](int16_t ex, uint16_t count) {
    xcb_expose_event_t e{};
    e.response_type = XCB_EXPOSE;
    e.window = x.windowID();
    e.x = ex;
    e.width = 10;
    e.height = 10;
    e.count = count;
    xcb_send_event(host->conn(), 0, x.windowID(), 0, reinterpret_cast<const char*>(&e));
  };
  const uint64_t puts = x.putImages();
  expose(0, 1);
  expose(30, 0);
  Settle(*w);
  EXPECT_EQ(x.putImages(), puts + 2);
  EXPECT_FALSE(Has(EventExpose));
  EXPECT_EQ(x.convertedRows(), rows);
}

TEST_F(NativeWindow, PointerAndWheelInputArriveAsEvents) {
  auto w = OpenChild({100, 80});
  ASSERT_TRUE(w);
  // The parent sits at 10,10 on the root, the child at its top-left corner.
  host->MovePointer(200, 200);
  Settle(*w);
  events.clear();
  // Without an input mask there is no hover motion.
  host->MovePointer(10 + 30, 10 + 20);
  Settle(*w);
  EXPECT_FALSE(Has(EventPointerMove));
  EXPECT_FALSE(Has(EventPointerEnter));

  // With it, crossings come in but still no motion: that comes only while
  // a button is held.
  w->SetInput(InputHover | InputKeyboard);
  ASSERT_TRUE(w->Alive());  // a round trip: the wider input is selected
  host->MovePointer(200, 200);
  host->MovePointer(10 + 31, 10 + 22);
  ASSERT_TRUE(PumpUntil(*w, [&] { return Has(EventPointerEnter); }));
  host->MovePointer(10 + 33, 10 + 23);
  Settle(*w);
  EXPECT_FALSE(Has(EventPointerMove));
  EXPECT_EQ(Only(EventPointerEnter).back().X, 31);
  EXPECT_EQ(Only(EventPointerEnter).back().Y, 22);

  events.clear();
  host->MovePointer(10 + 31, 10 + 22);
  host->Button(1, true);
  ASSERT_TRUE(w->Capture());
  ASSERT_TRUE(w->Alive());  // a round trip: the grab is in
  host->MovePointer(10 + 35, 10 + 25);
  host->Button(1, false);
  w->ReleaseCapture();
  ASSERT_TRUE(w->Alive());  // a round trip: the grab is over
  ASSERT_TRUE(PumpUntil(*w, [&] { return Has(EventPointerUp); }));
  auto downs = Only(EventPointerDown), ups = Only(EventPointerUp);
  ASSERT_EQ(downs.size(), 1u);
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(downs[0].Button, ButtonLeft);
  EXPECT_EQ(downs[0].RawButton, 1u);
  EXPECT_EQ(downs[0].Clicks, 1);
  EXPECT_EQ(downs[0].X, 31);
  EXPECT_EQ(downs[0].Buttons, 0);  // the state before the press
  ASSERT_FALSE(Only(EventPointerMove).empty());
  EXPECT_EQ(Only(EventPointerMove).back().Buttons, 1 << ButtonLeft);
  EXPECT_EQ(ups[0].Buttons, 1 << ButtonLeft);
  EXPECT_EQ(ups[0].X, 35);
  EXPECT_EQ(ups[0].Y, 25);

  struct Wheel {
    uint8_t button;
    double wx, wy;
  } wheels[] = {{4, 0, 1}, {5, 0, -1}, {6, -1, 0}, {7, 1, 0}};
  for (const auto& c : wheels) {
    events.clear();
    host->Button(c.button, true);
    host->Button(c.button, false);
    PumpUntil(*w, [&] { return Has(EventWheel); });
    Settle(*w);
    auto got = Only(EventWheel);
    ASSERT_EQ(got.size(), 1u) << "button " << int(c.button);
    EXPECT_EQ(got[0].WheelX, c.wx);
    EXPECT_EQ(got[0].WheelY, c.wy);
    EXPECT_EQ(got[0].RawButton, c.button);
    EXPECT_FALSE(Has(EventPointerUp));
    EXPECT_FALSE(Has(EventPointerDown));
  }
  struct Other {
    uint8_t button;
    Button want;
  } others[] = {
      {2, ButtonMiddle}, {3, ButtonRight}, {8, ButtonX1}, {9, ButtonX2}, {10, ButtonNone}};
  for (const auto& c : others) {
    events.clear();
    host->Button(c.button, true);
    host->Button(c.button, false);
    PumpUntil(*w, [&] { return Has(EventPointerUp); });
    auto got = Only(EventPointerDown);
    ASSERT_EQ(got.size(), 1u) << "button " << int(c.button);
    EXPECT_EQ(got[0].Button, c.want);
    EXPECT_EQ(got[0].RawButton, c.button);
    EXPECT_EQ(Only(EventPointerUp).size(), 1u);
  }
  events.clear();
  host->MovePointer(300, 300);
  Settle(*w);
  EXPECT_TRUE(Has(EventPointerLeave));
}

TEST_F(NativeWindow, KeysArriveWithKeysymsFromTheServersMapping) {
  auto w = OpenChild({100, 80}, InputHover | InputKeyboard);
  ASSERT_TRUE(w);
  GiveFocus(*w);
  ASSERT_TRUE(PumpUntil(*w, [&] { return Has(EventFocusIn); }));
  const uint8_t a = host->KeycodeFor('a'), shift = host->KeycodeFor(0xFFE1);
  ASSERT_TRUE(a && shift);
  events.clear();
  host->Key(a, true);
  host->Key(a, false);
  host->Key(shift, true);
  host->Key(a, true);
  host->Key(a, false);
  host->Key(shift, false);
  Settle(*w);
  std::vector<Event> keys;
  for (const auto& e : events)
    if ((e.Kind == EventKeyDown || e.Kind == EventKeyUp) && e.X11Keycode() == a) keys.push_back(e);
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0].Kind, EventKeyDown);
  EXPECT_EQ(keys[0].RawKey, static_cast<uint32_t>('a'));
  EXPECT_EQ(keys[0].Rune, 'a');
  EXPECT_EQ(keys[1].Kind, EventKeyUp);
  EXPECT_EQ(keys[2].RawKey, static_cast<uint32_t>('A'));
  EXPECT_EQ(keys[2].Rune, 'A');
  EXPECT_EQ(keys[2].Mods, ModShift);
  EXPECT_EQ(keys[2].RawState & 1, 1u);

  // A changed mapping is loaded again.
  const xcb_keysym_t b = 'b';
  const xcb_setup_t* setup = xcb_get_setup(host->conn());
  auto* old = xcb_get_keyboard_mapping_reply(host->conn(),
                                             xcb_get_keyboard_mapping(host->conn(), a, 1), nullptr);
  ASSERT_TRUE(old);
  std::vector<xcb_keysym_t> row(old->keysyms_per_keycode, 0);
  row[0] = b;
  xcb_change_keyboard_mapping(host->conn(), 1, a, old->keysyms_per_keycode, row.data());
  host->Sync();
  Settle(*w);
  events.clear();
  host->Key(a, true);
  host->Key(a, false);
  Settle(*w);
  xcb_change_keyboard_mapping(host->conn(), 1, a, old->keysyms_per_keycode,
                              xcb_get_keyboard_mapping_keysyms(old));
  host->Sync();
  free(old);
  (void)setup;
  auto downs = Only(EventKeyDown);
  ASSERT_FALSE(downs.empty());
  EXPECT_EQ(downs[0].RawKey, b);
}

// Keys on a German and a Russian layout, set with setxkbmap on a server of
// the test's own: AltGr's third level, layout-swapped letters and the
// Cyrillic legacy keysyms, with the characters they type.
TEST(NativeWindowLayouts, KeysFollowTheServersXkbLayouts) {
  if (!xvfb::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  if (std::system("command -v setxkbmap > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "setxkbmap is not installed";
  std::string why;
  auto server = xvfb::Server::Start({}, why);
  ASSERT_TRUE(server) << why;
  xvfb::Client host(server->Display().c_str());
  ASSERT_TRUE(host.ok());
  auto setLayout = [&](const char* layout) {
    const std::string cmd =
        "setxkbmap -display " + server->Display() + " -model pc105 -layout " + layout;
    return std::system(cmd.c_str()) == 0;
  };
  ASSERT_TRUE(setLayout("de"));
  const std::string display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
  setenv("DISPLAY", server->Display().c_str(), 1);
  const xcb_window_t parent = host.CreateHostWindow(120, 100);
  std::vector<Event> events;
  auto w = Open("X11EmbedWindowID", parent,
                Options{{100, 80}, "", InputKeyboard, [&](Window&, const Event& e) {
                          events.push_back(e);
                          return true;
                        }});
  setenv("DISPLAY", display.c_str(), 1);
  ASSERT_TRUE(w.has_value()) << w.error().Message();
  ASSERT_TRUE((*w)->Alive());  // a round trip: the window is mapped
  xcb_set_input_focus(host.conn(), XCB_INPUT_FOCUS_PARENT,
                      dynamic_cast<x11Window*>((*w)->backend())->windowID(), XCB_CURRENT_TIME);
  host.Sync();
  // Evdev keycodes of a pc105 keyboard: Q, Y (Z on a German one), RALT.
  constexpr uint8_t kQ = 24, kY = 29, kRightAlt = 108;
  auto typed = [&](std::initializer_list<uint8_t> held, uint8_t key) {
    for (uint8_t h : held) host.Key(h, true);
    host.Key(key, true);
    host.Key(key, false);
    for (uint8_t h : held) host.Key(h, false);
    events.clear();
    for (int i = 0; i < 2000; ++i) {
      (*w)->Pump(64);
      for (const Event& e : events)
        if (e.Kind == EventKeyDown && e.X11Keycode() == key) return e;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Event{};
  };
  struct Case {
    const char* layout;
    std::initializer_list<uint8_t> held;
    uint8_t key;
    uint32_t keysym;
    int32_t rune;
  } cases[] = {
      {"de", {}, kQ, 'q', 'q'},     {"de", {kRightAlt}, kQ, '@', '@'},  // AltGr: level 3
      {"de", {}, kY, 'z', 'z'},     {"ru", {}, kQ, 0x6ca, 0x439},       // Cyrillic_shorti: й
      {"ru", {}, kY, 0x6ce, 0x43d},                                     // Cyrillic_en: н
  };
  const char* current = "de";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.layout << " keycode " << int(c.key));
    if (std::string(c.layout) != current) {
      ASSERT_TRUE(setLayout(c.layout));
      host.Sync();
      current = c.layout;
      // The window takes the new keymap from the server's MappingNotify.
      for (int i = 0; i < 50; ++i) {
        (*w)->Pump(64);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    const Event e = typed(c.held, c.key);
    EXPECT_EQ(e.Kind, EventKeyDown);
    EXPECT_EQ(e.RawKey, c.keysym);
    EXPECT_EQ(e.Rune, c.rune);
  }
}

TEST_F(NativeWindow, UnusedKeyReachesTheHostOnceAndItsEchoIsDropped) {
  auto w = OpenChild({100, 80}, InputHover | InputKeyboard,
                     XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE);
  ASSERT_TRUE(w);
  const xcb_window_t child = X11(*w).windowID();
  GiveFocus(*w);
  ASSERT_TRUE(PumpUntil(*w, [&] { return Has(EventFocusIn); }));
  HostKeys();
  const uint8_t a = host->KeycodeFor('a');

  // Used keys stay with the window.
  consume = true;
  host->Key(a, true);
  host->Key(a, false);
  Settle(*w);
  EXPECT_TRUE(HostKeys().empty());
  // A press at the time of the release before it would be the second half
  // of an auto-repeat pair and keep the used key's decision.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));

  consume = false;
  events.clear();
  host->Key(a, true);
  Settle(*w);
  auto got = HostKeys();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].response_type, XCB_KEY_PRESS | 0x80);  // sent, not typed
  EXPECT_EQ(got[0].event, parent);
  EXPECT_EQ(got[0].child, child);
  EXPECT_EQ(got[0].detail, a);
  EXPECT_EQ(Only(EventKeyDown).size(), 1u);

  // The host hands the stroke back: dropped once, then it is a new stroke.
  events.clear();
  SendKey(child, true, a, got[0].time);
  Settle(*w);
  EXPECT_TRUE(events.empty());
  SendKey(child, true, a, got[0].time);
  Settle(*w);
  EXPECT_EQ(Only(EventKeyDown).size(), 1u);

  host->Key(a, false);
  Settle(*w);
  auto up = HostKeys();
  ASSERT_FALSE(up.empty());
  EXPECT_EQ(up.back().response_type, XCB_KEY_RELEASE | 0x80);
}

TEST_F(NativeWindow, EchoListKeepsTheLastEightStrokes) {
  auto w = OpenChild({100, 80}, InputKeyboard, XCB_EVENT_MASK_KEY_PRESS);
  ASSERT_TRUE(w);
  const xcb_window_t child = X11(*w).windowID();
  consume = false;
  const uint8_t a = host->KeycodeFor('a');
  // Nine strokes sent in as a host would: presses at times 1..9.
  for (uint32_t t = 1; t <= 9; ++t) {
    SendKey(child, true, a, t * 10);
    SendKey(child, false, a, t * 10 + 1);
  }
  Settle(*w);
  HostKeys();
  // Eighteen strokes were forwarded; the first press's echo is gone, the
  // last release's is still held.
  events.clear();
  SendKey(child, true, a, 10);
  SendKey(child, false, a, 91);
  Settle(*w);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Kind, EventKeyDown);
}

TEST_F(NativeWindow, TheForwardingTargetIsLearnedOnceAndAgainOnlyWhenTheTreeChanges) {
  // Host frame T listens for keys; the embedding window P does not.
  const xcb_window_t top = host->CreateHostWindow(200, 200, XCB_EVENT_MASK_KEY_PRESS);
  parent = xcb_generate_id(host->conn());
  const uint32_t white[] = {host->screen()->white_pixel};
  xcb_create_window(host->conn(), XCB_COPY_FROM_PARENT, parent, top, 5, 5, 150, 150, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, host->screen()->root_visual, XCB_CW_BACK_PIXEL,
                    white);
  xcb_map_window(host->conn(), parent);
  host->Sync();
  Options o{{100, 80}, "", InputKeyboard, [this](Window&, const Event& e) {
              events.push_back(e);
              return false;
            }};
  auto w = Open("X11EmbedWindowID", parent, std::move(o));
  ASSERT_TRUE(w.has_value());
  const xcb_window_t child = X11(**w).windowID();
  Settle(**w);
  const uint8_t a = host->KeycodeFor('a');
  SendKey(child, true, a, 100);
  Settle(**w);
  // Now P listens too; a new lookup would pick P, but the path is not
  // asked for again.
  const uint64_t walks = X11(**w).treeWalks();
  const uint32_t keys = XCB_EVENT_MASK_KEY_PRESS;
  xcb_change_window_attributes(host->conn(), parent, XCB_CW_EVENT_MASK, &keys);
  SendKey(child, false, a, 200);
  SendKey(child, true, a, 200);  // the press of an auto-repeat pair
  Settle(**w);
  auto got = HostKeys();
  std::vector<xcb_key_press_event_t> presses;
  for (auto& k : got)
    if ((k.response_type & 0x7F) == XCB_KEY_PRESS) presses.push_back(k);
  ASSERT_EQ(presses.size(), 2u);
  EXPECT_EQ(presses[0].event, top);
  EXPECT_EQ(presses[0].child, parent);
  EXPECT_EQ(presses[1].event, top);
  SendKey(child, false, a, 300);
  SendKey(child, true, a, 400);
  Settle(**w);
  got = HostKeys();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().event, top);
  EXPECT_EQ(X11(**w).treeWalks(), walks);
  // Once the tree changes (P moves to another parent), a fresh press looks
  // again and finds P.
  xcb_reparent_window(host->conn(), parent, top, 6, 6);
  host->Sync();
  Settle(**w);
  SendKey(child, false, a, 500);
  SendKey(child, true, a, 600);
  Settle(**w);
  got = HostKeys();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().event, parent);
  EXPECT_EQ(got.back().child, child);
  EXPECT_EQ(X11(**w).treeWalks(), walks + 1);
}

TEST_F(NativeWindow, UnmapForgetsHeldKeysAndReportsFocusOut) {
  auto w =
      OpenChild({100, 80}, InputKeyboard, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE);
  ASSERT_TRUE(w);
  const xcb_window_t child = X11(*w).windowID();
  consume = false;
  const uint8_t a = host->KeycodeFor('a');
  SendKey(child, true, a, 100);
  Settle(*w);
  EXPECT_EQ(HostKeys().size(), 1u);
  events.clear();
  xcb_unmap_window(host->conn(), child);
  host->Sync();
  Settle(*w);
  EXPECT_TRUE(Has(EventFocusOut));
  SendKey(child, false, a, 150);
  Settle(*w);
  EXPECT_TRUE(HostKeys().empty()) << "the release of a forgotten key went to the host";
}

TEST_F(NativeWindow, ATextFieldTakesTheFocusWithoutAnEmbedderAndGivesItBack) {
  auto w = OpenChild({50, 50}, InputKeyboard);
  ASSERT_TRUE(w);
  const xcb_window_t child = X11(*w).windowID();
  auto focus = [&] {
    auto* f = xcb_get_input_focus_reply(host->conn(), xcb_get_input_focus(host->conn()), nullptr);
    const xcb_window_t at = f ? f->focus : 0;
    free(f);
    return at;
  };
  xcb_set_input_focus(host->conn(), XCB_INPUT_FOCUS_POINTER_ROOT, parent, XCB_CURRENT_TIME);
  host->Sync();
  w->TakeFocus();
  ASSERT_TRUE(w->Alive());  // a round trip: the request has been processed
  EXPECT_EQ(focus(), child);
  w->ReturnFocus();
  ASSERT_TRUE(w->Alive());
  EXPECT_EQ(focus(), parent);
  // Nothing taken, nothing given back.
  xcb_set_input_focus(host->conn(), XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT,
                      XCB_CURRENT_TIME);
  host->Sync();
  w->ReturnFocus();
  ASSERT_TRUE(w->Alive());
  EXPECT_NE(focus(), parent);
}

TEST_F(NativeWindow, FocusGoesThroughTheEmbedderOnceAnnounced) {
  auto w = OpenChild({50, 50}, InputKeyboard);
  ASSERT_TRUE(w);
  const xcb_window_t child = X11(*w).windowID();
  const xcb_atom_t xembed = Atom("_XEMBED");
  auto message = [&](uint32_t msg, uint32_t data1) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = child;
    m.type = xembed;
    m.data.data32[1] = msg;
    m.data.data32[3] = data1;
    xcb_send_event(host->conn(), 0, child, 0, reinterpret_cast<const char*>(&m));
    host->Sync();
    Settle(*w);
  };
  // Without an embedder the window never takes the focus itself.
  xcb_set_input_focus(host->conn(), XCB_INPUT_FOCUS_POINTER_ROOT, parent, XCB_CURRENT_TIME);
  host->DrainEvents();
  w->Focus();
  ASSERT_TRUE(w->Alive());  // a round trip: anything it sent has been processed
  auto* f = xcb_get_input_focus_reply(host->conn(), xcb_get_input_focus(host->conn()), nullptr);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->focus, parent);
  free(f);
  EXPECT_TRUE(host->DrainEvents().empty());
  Settle(*w);

  events.clear();
  message(0, parent);  // EMBEDDED_NOTIFY
  EXPECT_TRUE(events.empty());
  message(4, 0);  // FOCUS_IN
  message(5, 0);  // FOCUS_OUT
  message(2, 0);  // WINDOW_DEACTIVATE
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].Kind, EventFocusIn);
  EXPECT_EQ(events[1].Kind, EventFocusOut);
  EXPECT_EQ(events[2].Kind, EventFocusOut);

  host->DrainEvents();
  w->Focus();
  auto ev = host->WaitEvent(XCB_CLIENT_MESSAGE);
  ASSERT_TRUE(ev);
  auto* cm = reinterpret_cast<xcb_client_message_event_t*>(ev.get());
  EXPECT_EQ(cm->window, parent);
  EXPECT_EQ(cm->type, xembed);
  EXPECT_EQ(cm->data.data32[1], 3u);  // REQUEST_FOCUS

  // Without an input mask XEmbed focus-in says nothing.
  events.clear();
  w->SetInput(0);
  message(4, 0);
  EXPECT_TRUE(events.empty());
}

TEST_F(NativeWindow, CaptureModifiersResizeAndLiveness) {
  auto w = OpenChild({80, 60});
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->Alive());
  ASSERT_TRUE(w->Capture());
  ASSERT_TRUE(w->Alive());  // a round trip: the grab is in
  auto grab = [&] {
    auto* r = xcb_grab_pointer_reply(
        host->conn(),
        xcb_grab_pointer(host->conn(), 0, host->root(), 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                         XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
        nullptr);
    uint8_t s = r ? r->status : 255;
    free(r);
    return s;
  };
  EXPECT_EQ(grab(), XCB_GRAB_STATUS_ALREADY_GRABBED);
  w->ReleaseCapture();
  ASSERT_TRUE(w->Alive());  // a round trip: the ungrab has been processed
  EXPECT_EQ(grab(), XCB_GRAB_STATUS_SUCCESS);
  xcb_ungrab_pointer(host->conn(), XCB_CURRENT_TIME);
  host->Sync();

  const uint8_t shift = host->KeycodeFor(0xFFE1);
  host->Key(shift, true);
  EXPECT_EQ(w->RawModifiers() & 1, 1u);
  host->Key(shift, false);
  EXPECT_EQ(w->RawModifiers() & 1, 0u);

  ASSERT_TRUE(w->Resize({120, 90}).ok());
  ASSERT_TRUE(w->Alive());
  auto* g = xcb_get_geometry_reply(host->conn(), xcb_get_geometry(host->conn(), X11(*w).windowID()),
                                   nullptr);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 120);
  EXPECT_EQ(g->height, 90);
  free(g);
  EXPECT_EQ(w->Resize({0, 5}).Message(), "native: invalid size");
}

// suil-based hosts size the plug-in's window themselves.
TEST_F(NativeWindow, AHostsResizeOfTheWindowArrivesOnceAndOurOwnResizesDoNot) {
  // The parent leaves room for every size the host gives.
  auto w = OpenChild({300, 200});
  ASSERT_TRUE(w);
  ASSERT_TRUE(w->Resize({80, 60}).ok());
  Settle(*w);
  events.clear();
  const xcb_window_t child = X11(*w).windowID();
  auto hostResize = [&](uint32_t width, uint32_t height) {
    const uint32_t v[] = {width, height};
    xcb_configure_window(host->conn(), child, x11SizeMask, v);
    host->Sync();
  };
  hostResize(150, 100);
  ASSERT_TRUE(PumpUntil(*w, [&] { return Has(EventResized); }));
  Settle(*w);
  ASSERT_EQ(Only(EventResized).size(), 1u);
  EXPECT_EQ(Only(EventResized)[0].Width, 150);
  EXPECT_EQ(Only(EventResized)[0].Height, 100);
  // A picture of the new size then fills the window one to one.
  auto big = Pattern(150, 100);
  ASSERT_TRUE(w->PresentRect(Img(big, 150, 100), {0, 0, 150, 100}).ok());
  ASSERT_TRUE(Drawn(*w));
  EXPECT_TRUE(Shows(host->GetImage(child, 150, 100), big, 150, 100, 150, 100));

  // Our own resize gives no event; nor does a host's that the server
  // handled before it (ours is the newer size).
  events.clear();
  ASSERT_TRUE(w->Resize({120, 90}).ok());
  Settle(*w);
  hostResize(250, 180);
  ASSERT_TRUE(w->Resize({110, 80}).ok());
  Settle(*w);
  EXPECT_TRUE(Only(EventResized).empty());
  auto* g = xcb_get_geometry_reply(host->conn(), xcb_get_geometry(host->conn(), child), nullptr);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 110);
  EXPECT_EQ(g->height, 80);
  free(g);
  // One after ours is the host's again.
  hostResize(200, 120);
  ASSERT_TRUE(PumpUntil(*w, [&] { return Has(EventResized); }));
  EXPECT_EQ(Only(EventResized).back().Width, 200);
  EXPECT_EQ(Only(EventResized).back().Height, 120);
}

TEST_F(NativeWindow, AGrabTheServerDropsIsReportedOnceAndOurOwnReleaseIsNot) {
  auto w = OpenChild({80, 60}, InputHover);
  ASSERT_TRUE(w);
  // Our own release says nothing.
  host->MovePointer(10 + 20, 10 + 20);
  ASSERT_TRUE(w->Capture());
  Settle(*w);
  w->ReleaseCapture();
  Settle(*w);
  EXPECT_FALSE(Has(EventCaptureLost));

  // The host hides its window: the server ends the grab.
  host->Button(1, true);
  ASSERT_TRUE(w->Capture());
  Settle(*w);
  events.clear();
  xcb_unmap_window(host->conn(), parent);
  host->Sync();
  ASSERT_TRUE(PumpUntil(*w, [&] { return Has(EventCaptureLost); }));
  host->Button(1, false);
  xcb_map_window(host->conn(), parent);
  host->Sync();
  Settle(*w);
  EXPECT_EQ(Only(EventCaptureLost).size(), 1u);
}

TEST_F(NativeWindow, CloseDestroysTheWindowAndLeavesNothingOfOurs) {
  auto w = OpenChild({50, 40});
  ASSERT_TRUE(w);
  const xcb_window_t child = X11(*w).windowID();
  const xcb_gcontext_t gc = X11(*w).gcID();
  // Probe: drawing with the window's graphics context on a host window
  // works while it exists.
  auto drawWith = [&](xcb_gcontext_t g) {
    xcb_point_t pt{1, 1};
    xcb_generic_error_t* e =
        xcb_request_check(host->conn(), xcb_poly_point_checked(host->conn(), 0, parent, g, 1, &pt));
    const int code = e ? e->error_code : 0;
    free(e);
    return code;
  };
  ASSERT_EQ(drawWith(gc), 0);
  int calls = 0;
  events.clear();
  w->Close();
  EXPECT_TRUE(w->Closed());
  EXPECT_EQ(host->FirstChild(parent), 0u);
  auto* a = xcb_get_window_attributes_reply(
      host->conn(), xcb_get_window_attributes(host->conn(), child), nullptr);
  EXPECT_EQ(a, nullptr) << "window still exists";
  free(a);
  EXPECT_EQ(drawWith(gc), XCB_G_CONTEXT) << "graphics context still exists";

  // Everything afterwards is a no-op or ErrClosed.
  auto p = Pattern(50, 40);
  EXPECT_TRUE(Is(w->PresentRect(Img(p, 50, 40), {0, 0, 50, 40}), ErrClosed()));
  EXPECT_TRUE(Is(w->Resize({60, 60}), ErrClosed()));
  EXPECT_FALSE(w->Alive());
  EXPECT_FALSE(w->Capture());
  EXPECT_EQ(w->RawModifiers(), 0u);
  EXPECT_EQ(w->Pump(10), 0);
  w->Focus();
  w->SetInput(3);
  w->ReleaseCapture();
  w->Close();
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(events.empty());
}

TEST_F(NativeWindow, HandlerMayCloseTheWindowInsidePump) {
  parent = host->CreateHostWindow(60, 60);
  int seen = 0;
  Options o{{40, 40}, "", 0, [&](Window& w, const Event&) {
              ++seen;
              w.Close();
              return true;
            }};
  auto w = Open("X11EmbedWindowID", parent, std::move(o));
  ASSERT_TRUE(w.has_value());
  // Two Expose events queued; the first closes the window.
  xcb_clear_area(host->conn(), 1, X11(**w).windowID(), 0, 0, 0, 0);
  host->Sync();
  for (int i = 0; i < 2000 && seen == 0; ++i) {
    (*w)->Pump(100);
    if (seen == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(seen, 1);
  EXPECT_TRUE((*w)->Closed());
  EXPECT_EQ(host->FirstChild(parent), 0u);
}

TEST_F(NativeWindow, ParentDestroyedByTheHostEndsTheWindow) {
  auto w = OpenChild({50, 40});
  ASSERT_TRUE(w);
  xcb_destroy_window(host->conn(), parent);
  host->Sync();
  ASSERT_TRUE(PumpUntil(*w, [&] { return Has(EventDestroyed); }));
  EXPECT_EQ(Only(EventDestroyed).size(), 1u);
  EXPECT_FALSE(w->Alive());
  auto p = Pattern(50, 40);
  EXPECT_TRUE(Is(w->PresentRect(Img(p, 50, 40), {0, 0, 50, 40}), ErrParentGone()));
  EXPECT_TRUE(Is(w->Resize({60, 60}), ErrParentGone()));
  w->Close();
}

TEST_F(NativeWindow, ServerThatGoesAwayMakesEveryCallAFailingNoOp) {
  std::string why;
  auto server = xvfb::Server::Start({}, why);
  ASSERT_TRUE(server) << why;
  xvfb::Client other(server->Display().c_str());
  const xcb_window_t p = other.CreateHostWindow(100, 100);
  const std::string display = getenv("DISPLAY");
  setenv("DISPLAY", server->Display().c_str(), 1);
  Options o{{50, 40}, "", InputKeyboard, [&](Window&, const Event& e) {
              events.push_back(e);
              return false;
            }};
  auto w = Open("X11EmbedWindowID", p, std::move(o));
  setenv("DISPLAY", display.c_str(), 1);
  ASSERT_TRUE(w.has_value());
  auto pic = Pattern(50, 40);
  ASSERT_TRUE((*w)->PresentRect(Img(pic, 50, 40), {0, 0, 50, 40}).ok());

  server->Kill();
  events.clear();
  // None of the calls below may wait on the dead server. A call that hangs
  // ends the program after a minute instead of holding up the run; how long
  // they take otherwise is no matter for a test.
  std::promise<void> returned;
  std::thread watchdog([done = returned.get_future()] {
    if (done.wait_for(std::chrono::minutes(1)) == std::future_status::timeout) {
      std::fputs("a call on a dead X server hangs\n", stderr);
      std::abort();
    }
  });
  // Writing to the dead server first: no SIGPIPE may end the host.
  EXPECT_TRUE(Is((*w)->PresentRect(Img(pic, 50, 40), {0, 0, 50, 40}), ErrParentGone()));
  (*w)->Pump(10);
  (*w)->Pump(10);
  EXPECT_EQ(Only(EventDestroyed).size(), 1u);
  EXPECT_TRUE(Is((*w)->PresentRect(Img(pic, 50, 40), {0, 0, 50, 40}), ErrParentGone()));
  EXPECT_TRUE(Is((*w)->Resize({60, 60}), ErrParentGone()));
  EXPECT_FALSE((*w)->Alive());
  EXPECT_FALSE((*w)->Capture());
  EXPECT_EQ((*w)->RawModifiers(), 0u);
  (*w)->Focus();
  (*w)->SetInput(0);
  (*w)->ReleaseCapture();
  (*w)->Close();
  returned.set_value();
  watchdog.join();
}

// A server that stops reading (SIGSTOP) while the host keeps calling: the
// requests of every call pile up where the connection cannot take them, and
// none of the calls may wait for the server; once it reads again, the
// latest size, event mask and ungrab reach it.
TEST_F(NativeWindow, AStoppedServerHoldsNoCallAndGetsTheLatestWishesOnceItReads) {
  std::string why;
  auto server = xvfb::Server::Start({}, why);
  ASSERT_TRUE(server) << why;
  xvfb::Client other(server->Display().c_str());
  const xcb_window_t p = other.CreateHostWindow(400, 300);
  const std::string display = getenv("DISPLAY");
  setenv("DISPLAY", server->Display().c_str(), 1);
  Options o{{50, 40}, "", InputKeyboard, [&](Window&, const Event& e) {
              events.push_back(e);
              return false;
            }};
  auto opened = Open("X11EmbedWindowID", p, std::move(o));
  setenv("DISPLAY", display.c_str(), 1);
  ASSERT_TRUE(opened.has_value());
  Window& w = **opened;
  // An embedder, so that Focus sends something.
  xcb_client_message_event_t m{};
  m.response_type = XCB_CLIENT_MESSAGE;
  m.format = 32;
  m.window = X11(w).windowID();
  auto* atom =
      xcb_intern_atom_reply(other.conn(), xcb_intern_atom(other.conn(), 0, 7, "_XEMBED"), nullptr);
  ASSERT_TRUE(atom);
  m.type = atom->atom;
  free(atom);
  m.data.data32[3] = p;  // EMBEDDED_NOTIFY from p
  xcb_send_event(other.conn(), 0, m.window, 0, reinterpret_cast<const char*>(&m));
  other.Sync();
  ASSERT_TRUE(w.Alive());
  w.Pump(64);

  ASSERT_EQ(kill(server->Pid(), SIGSTOP), 0);
  // Resumes the server if the test hangs, so that it fails instead.
  std::promise<void> finished;
  std::thread watchdog([pid = server->Pid(), done = finished.get_future()] {
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) kill(pid, SIGCONT);
  });
  // What each call waited: its wall time less the thread's time on a
  // processor and waiting for one (the scheduler's own accounts), in ms.
  auto schedulerMs = [] {
    unsigned long long run = 0, wait = 0;
    if (FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
      if (std::fscanf(f, "%llu %llu", &run, &wait) != 2) run = wait = 0;
      std::fclose(f);
    }
    return static_cast<double>(run + wait) * 1e-6;
  };
  double slowest = 0;
  const char* slowestCall = "";
  auto timed = [&](const char* name, const std::function<void()>& call) {
    const double busy = schedulerMs();
    const auto t0 = std::chrono::steady_clock::now();
    call();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() -
        (schedulerMs() - busy);
    if (ms > slowest) {
      slowest = ms;
      slowestCall = name;
    }
  };
  for (int i = 0; i < 2000; ++i) {
    timed("Resize", [&] { EXPECT_TRUE(w.Resize({60 + i % 90, 40 + i % 70}).ok()); });
    timed("SetInput", [&] { w.SetInput(i % 2 ? InputKeyboard : 0); });
    timed("Focus", [&] { w.Focus(); });
    timed("Capture", [&] { w.Capture(); });
    timed("ReleaseCapture", [&] { w.ReleaseCapture(); });
    if (i % 100 == 0) {
      timed("RawModifiers", [&] { w.RawModifiers(); });
      timed("Alive", [&] { EXPECT_TRUE(w.Alive()); });
      timed("Pump", [&] { w.Pump(64); });
    }
  }
  EXPECT_LT(slowest, 100.0) << slowestCall;
  RecordProperty("longest_wait_on_a_stopped_server_ms", std::to_string(slowest));

  ASSERT_EQ(kill(server->Pid(), SIGCONT), 0);
  for (int i = 0; i < 20; ++i) {
    w.Pump(64);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(w.Alive());
  auto* g = xcb_get_geometry_reply(other.conn(), xcb_get_geometry(other.conn(), m.window), nullptr);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 60 + 1999 % 90);
  EXPECT_EQ(g->height, 40 + 1999 % 70);
  free(g);
  auto* a = xcb_get_window_attributes_reply(
      other.conn(), xcb_get_window_attributes(other.conn(), m.window), nullptr);
  ASSERT_TRUE(a);
  // The last SetInput asked for keys.
  EXPECT_EQ(a->all_event_masks & x11InputEvents, x11InputEvents);
  free(a);
  // The last call released the grab: another client can grab the pointer.
  auto* grab = xcb_grab_pointer_reply(
      other.conn(),
      xcb_grab_pointer(other.conn(), 0, other.root(), 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                       XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
      nullptr);
  ASSERT_TRUE(grab);
  EXPECT_EQ(grab->status, XCB_GRAB_STATUS_SUCCESS);
  free(grab);

  // Closing on a stopped server.
  ASSERT_EQ(kill(server->Pid(), SIGSTOP), 0);
  timed("Close", [&] { w.Close(); });
  EXPECT_LT(slowest, 100.0) << slowestCall;
  kill(server->Pid(), SIGCONT);
  finished.set_value();
  watchdog.join();
}

}  // namespace
}  // namespace tessel::native

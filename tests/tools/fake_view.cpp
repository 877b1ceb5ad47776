/*
 * Implements an editor view as one reference-counted object with three interface faces, for the
 * view, its content scale and its timer, whose function tables all lead back to the same View. The
 * host sets a frame, then attaches a parent window; attaching gets the run loop from that frame,
 * opens a separate X connection, creates a child window and registers the timer whose ticks paint
 * it. A size change is stored and passed to the window, and the next tick draws with it. Detaching
 * undoes this and also runs when the last reference goes.
 */
#include "fake_view.h"

#include <xcb/xcb.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

using namespace vst3;

constexpr int kWidth = 60, kHeight = 40;
constexpr TimerInterval kTickMs = 10;

struct View;

// The host treats a pointer to this as the interface, so vtbl must come first; view leads back to
// the object, whose address differs from that of the face.
struct ScaleFace {
  const IPlugViewContentScaleSupportVtbl* vtbl;
  View* view;
};
struct TimerFace {
  const ITimerHandlerVtbl* vtbl;
  View* view;
};

// iface must stay first, as of() casts the host's IPlugView pointer straight to View.
struct View {
  IPlugView iface;
  ScaleFace scale;
  TimerFace timer;
  std::atomic<int> refs{1};
  bool leaky = false;
  IPlugFrame* frame = nullptr;
  IRunLoop* loop = nullptr;
  int width = kWidth, height = kHeight;
  xcb_connection_t* conn = nullptr;
  xcb_window_t window = 0;
  xcb_gcontext_t gc = 0;
  uint32_t colours[4] = {};  // pixel values of the quadrants
  uint32_t grey = 0;
};

View* of(void* self) { return reinterpret_cast<View*>(static_cast<IPlugView*>(self)); }

// A channel of 8 bits placed into its mask.
uint32_t place(uint32_t mask, uint32_t v8) {
  if (mask == 0) return 0;
  // Scales v8 from 0..255 to the width of the mask, rounding to nearest: for 0x40 under the mask
  // 0xF800, max is 31, so (64 * 31 + 127) / 255 is 8, shifted by 11 to 0x4000.
  const int shift = std::countr_zero(mask);
  const uint32_t max = mask >> shift;
  return ((v8 * max + 127) / 255) << shift;
}

void paint(View* v) {
  if (v->conn == nullptr) return;
  const int16_t hw = static_cast<int16_t>(v->width / 2), hh = static_cast<int16_t>(v->height / 2);
  // The right and lower parts take the remainder, so an odd size leaves no gap: a width of 61
  // splits into 30 and 31.
  const uint16_t rw = static_cast<uint16_t>(v->width - hw),
                 rh = static_cast<uint16_t>(v->height - hh);
  const xcb_rectangle_t quads[4] = {{0, 0, static_cast<uint16_t>(hw), static_cast<uint16_t>(hh)},
                                    {hw, 0, rw, static_cast<uint16_t>(hh)},
                                    {0, hh, static_cast<uint16_t>(hw), rh},
                                    {hw, hh, rw, rh}};
  for (int i = 0; i < 4; ++i) {
    xcb_change_gc(v->conn, v->gc, XCB_GC_FOREGROUND, &v->colours[i]);
    xcb_poly_fill_rectangle(v->conn, v->window, v->gc, 1, &quads[i]);
  }
  xcb_flush(v->conn);
}

// Also cleans up after an attach that failed halfway, so the run loop and the connection are each
// tested and then cleared, which makes a second call do nothing. The loop is released last because
// unregistering the timer still needs it.
void detach(View* v) {
  if (v->loop != nullptr) {
    if (!v->leaky)
      v->loop->vtbl->unregisterTimer(v->loop, reinterpret_cast<ITimerHandler*>(&v->timer));
    v->loop->vtbl->release(v->loop);
    v->loop = nullptr;
  }
  if (v->conn != nullptr) {
    xcb_destroy_window(v->conn, v->window);
    xcb_flush(v->conn);
    xcb_disconnect(v->conn);
    v->conn = nullptr;
  }
}

tresult attach(View* v, xcb_window_t parent) {
  // The run loop comes from the frame, so the frame must be set before attaching; a view that is
  // already attached is refused.
  if (v->frame == nullptr || v->conn != nullptr) return kResultFalse;
  void* loop = nullptr;
  if (v->frame->vtbl->queryInterface(v->frame, IRunLoop::iid.data(), &loop) != kResultOk) {
    return kResultFalse;
  }
  v->loop = static_cast<IRunLoop*>(loop);
  v->conn = xcb_connect(nullptr, nullptr);
  // xcb_connect returns an object even when it fails, so the error has to be asked for and the
  // object still disconnected. conn is then cleared so that detach sends nothing on it.
  if (xcb_connection_has_error(v->conn)) {
    xcb_disconnect(v->conn);
    v->conn = nullptr;
    detach(v);
    return kResultFalse;
  }
  xcb_get_window_attributes_reply_t* attrs =
      xcb_get_window_attributes_reply(v->conn, xcb_get_window_attributes(v->conn, parent), nullptr);
  xcb_get_geometry_reply_t* geo =
      xcb_get_geometry_reply(v->conn, xcb_get_geometry(v->conn, parent), nullptr);
  if (attrs == nullptr || geo == nullptr) {
    std::free(attrs);
    std::free(geo);
    detach(v);
    return kResultFalse;
  }
  // The child takes the parent's visual and depth; with others it would need its own border pixel
  // and colormap.
  const xcb_visualid_t visual = attrs->visual;
  const uint8_t depth = geo->depth;
  std::free(attrs);
  std::free(geo);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(v->conn)).data;
  for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem > 0; xcb_depth_next(&d)) {
    for (auto t = xcb_depth_visuals_iterator(d.data); t.rem > 0; xcb_visualtype_next(&t)) {
      if (t.data->visual_id != visual) continue;
      const uint32_t rgb[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
      v->grey = place(t.data->red_mask, 0x40) | place(t.data->green_mask, 0x40) |
                place(t.data->blue_mask, 0x40);
      for (int i = 0; i < 4; ++i) {
        v->colours[i] = place(t.data->red_mask, rgb[i][0]) | place(t.data->green_mask, rgb[i][1]) |
                        place(t.data->blue_mask, rgb[i][2]);
      }
    }
  }
  v->window = xcb_generate_id(v->conn);
  const uint32_t back[] = {v->grey};
  xcb_create_window(v->conn, depth, v->window, parent, 0, 0, static_cast<uint16_t>(v->width),
                    static_cast<uint16_t>(v->height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                    XCB_CW_BACK_PIXEL, back);
  v->gc = xcb_generate_id(v->conn);
  xcb_create_gc(v->conn, v->gc, v->window, 0, nullptr);
  xcb_map_window(v->conn, v->window);
  xcb_flush(v->conn);
  if (v->loop->vtbl->registerTimer(v->loop, reinterpret_cast<ITimerHandler*>(&v->timer), kTickMs) !=
      kResultOk) {
    detach(v);
    return kResultFalse;
  }
  return kResultOk;
}

tresult viewQuery(void* self, const uint8_t* iid, void** obj);
uint32 viewAddRef(void* self) { return static_cast<uint32>(++of(self)->refs); }
uint32 viewRelease(void* self) {
  View* v = of(self);
  const int left = --v->refs;
  // detach here covers a host that drops the view without removing it first. The frame reference
  // taken in setFrame is given back afterwards.
  if (left == 0) {
    detach(v);
    if (v->frame != nullptr) v->frame->vtbl->release(v->frame);
    delete v;
  }
  return static_cast<uint32>(left);
}

const IPlugViewVtbl kView = {
    viewQuery,
    viewAddRef,
    viewRelease,
    [](void*, FIDString type) {
      return type != nullptr && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0
                 ? kResultTrue
                 : kResultFalse;
    },
    [](void* self, void* parent, FIDString type) {
      if (parent == nullptr || type == nullptr) return kInvalidArgument;
      return attach(of(self), static_cast<xcb_window_t>(reinterpret_cast<uintptr_t>(parent)));
    },
    [](void* self) {
      View* v = of(self);
      if (v->conn == nullptr) return kResultFalse;
      detach(v);
      return kResultOk;
    },
    [](void*, float) { return kResultFalse; },
    [](void*, char16, int16, int16) { return kResultFalse; },
    [](void*, char16, int16, int16) { return kResultFalse; },
    [](void* self, ViewRect* r) {
      if (r == nullptr) return kInvalidArgument;
      *r = {0, 0, of(self)->width, of(self)->height};
      return kResultOk;
    },
    [](void* self, ViewRect* r) {
      if (r == nullptr || r->right <= r->left || r->bottom <= r->top) return kInvalidArgument;
      View* v = of(self);
      v->width = r->right - r->left;
      v->height = r->bottom - r->top;
      if (v->conn != nullptr) {
        const uint32_t size[] = {static_cast<uint32_t>(v->width), static_cast<uint32_t>(v->height)};
        xcb_configure_window(v->conn, v->window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                             size);
        xcb_flush(v->conn);
      }
      return kResultOk;
    },
    [](void*, TBool) { return kResultFalse; },
    [](void* self, IPlugFrame* frame) {
      View* v = of(self);
      // The new frame is counted before the old one is released, so setting the same frame again
      // cannot drop its count to zero in between.
      if (frame != nullptr) frame->vtbl->addRef(frame);
      if (v->frame != nullptr) v->frame->vtbl->release(v->frame);
      v->frame = frame;
      return kResultOk;
    },
    [](void*) { return kResultFalse; },
    [](void*, ViewRect*) { return kResultFalse; },
};

View* fromScale(void* self) { return static_cast<ScaleFace*>(self)->view; }

const IPlugViewContentScaleSupportVtbl kScale = {
    [](void* self, const uint8_t* iid, void** obj) { return viewQuery(fromScale(self), iid, obj); },
    [](void* self) { return viewAddRef(fromScale(self)); },
    [](void* self) { return viewRelease(fromScale(self)); },
    [](void* self, ScaleFactor f) {
      // Written as a negation so that NaN, for which f > 0 is false, is refused too; isfinite then
      // rules out infinity.
      if (!(f > 0) || !std::isfinite(f)) return kInvalidArgument;
      View* v = fromScale(self);
      // The new size goes to the host, which confirms it with onSize.
      ViewRect r{0, 0, static_cast<int32>(std::lround(kWidth * f)),
                 static_cast<int32>(std::lround(kHeight * f))};
      // The request starts from the base 60 x 40, not the present size, so factors do not build
      // up: 2 and then 1.5 asks for 90 x 60. Without a frame the factor is accepted but has no
      // effect.
      if (v->frame != nullptr) v->frame->vtbl->resizeView(v->frame, &v->iface, &r);
      return kResultOk;
    },
};

View* fromTimer(void* self) { return static_cast<TimerFace*>(self)->view; }

const ITimerHandlerVtbl kTimer = {
    [](void* self, const uint8_t* iid, void** obj) {
      if (obj == nullptr) return kInvalidArgument;
      if (iid_equal(iid, FUnknown::iid) || iid_equal(iid, ITimerHandler::iid)) {
        viewAddRef(fromTimer(self));
        *obj = self;
        return kResultOk;
      }
      *obj = nullptr;
      return kNoInterface;
    },
    [](void* self) { return viewAddRef(fromTimer(self)); },
    [](void* self) { return viewRelease(fromTimer(self)); },
    [](void* self) { paint(fromTimer(self)); },
};

tresult viewQuery(void* self, const uint8_t* iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  View* v = of(self);
  // The view and scale faces share this query, so FUnknown gives the same pointer through either;
  // the timer face has its own query and answers for itself only.
  if (iid_equal(iid, FUnknown::iid) || iid_equal(iid, IPlugView::iid)) {
    *obj = &v->iface;
  } else if (iid_equal(iid, IPlugViewContentScaleSupport::iid)) {
    *obj = &v->scale;
  } else {
    *obj = nullptr;
    return kNoInterface;
  }
  ++v->refs;
  return kResultOk;
}

}  // namespace

IPlugView* FakeCreateView(FIDString name, bool leaky) {
  if (name == nullptr || std::strcmp(name, ViewType::kEditor) != 0) return nullptr;
  // The count starts at 1, and that reference belongs to the caller.
  auto* v = new View();
  v->iface.vtbl = &kView;
  v->scale = {&kScale, v};
  v->timer = {&kTimer, v};
  v->leaky = leaky;
  return &v->iface;
}

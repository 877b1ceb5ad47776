#include "framework/ui/native/x11_window.h"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "framework/ui/native/x11_connection_error.h"

namespace tessel::native {
namespace {

template <typename T>
struct Reply {
  T* p = nullptr;
  explicit Reply(T* r) : p(r) {}
  ~Reply() { std::free(p); }
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

Error ConnectionError(std::string_view op, xcb_connection_t* c) {
  const int code = xcb_connection_has_error(c);
  return Error::New(std::string(op) + ": xcb: " + ConnectionErrorText(code));
}

// A protocol error as a value, or the connection's error when the reply is
// missing without one.
Error RequestError(std::string_view op, xcb_connection_t* c, xcb_generic_error_t* e) {
  if (!e) return ConnectionError(op, c);
  Error err = Error::New(std::string(op) + ": X11 error " + std::to_string(e->error_code));
  std::free(e);
  return err;
}

using Clock = std::chrono::steady_clock;

// A drawing waits for room on the connection at most this long, and gives
// up sooner when the server reads nothing meanwhile (it is stopped, or
// behind a slow link); the rest is sent later.
constexpr auto kPresentWait = std::chrono::milliseconds(8);
constexpr auto kRoomSlice = std::chrono::milliseconds(2);
// Replies a host call waits for, and the wait of Close for the server to
// have destroyed the window.
constexpr auto kReplyWait = std::chrono::milliseconds(5);
constexpr auto kCloseWait = std::chrono::milliseconds(20);
// A walk of the window tree (a round trip per level) takes at most this long.
constexpr auto kTreeWait = std::chrono::milliseconds(40);

// xcb keeps requests in a buffer of its own (16 KiB) and, once a request
// does not fit, writes it out waiting for the socket without end. While the
// server does not read, requests are handed to xcb only up to this much; the
// rest waits here (the latest size, event mask, ungrab and focus request) or
// is dropped when it would be stale by then (a forwarded key, a pointer
// query, a grab).
constexpr size_t kQueueBudget = 8 * 1024;
// Request sizes in bytes.
constexpr size_t kConfigureBytes = 20, kAttributeBytes = 16, kSendEventBytes = 44, kGrabBytes = 24,
                 kShortBytes = 8, kInputFocusBytes = 4;

Button ButtonOf(uint32_t detail) {
  switch (detail) {
    case 1:
      return ButtonLeft;
    case 2:
      return ButtonMiddle;
    case 3:
      return ButtonRight;
    case 8:
      return ButtonX1;
    case 9:
      return ButtonX2;
    default:
      return ButtonNone;
  }
}

ButtonMask ButtonsOf(uint32_t state) {
  ButtonMask m = 0;
  if (state & x11Button1Mask) m |= 1 << ButtonLeft;
  if (state & x11Button2Mask) m |= 1 << ButtonMiddle;
  if (state & x11Button3Mask) m |= 1 << ButtonRight;
  return m;
}

Event PointerEvent(EventKind kind, int16_t x, int16_t y, uint32_t state) {
  Event e;
  e.Kind = kind;
  e.X = x;
  e.Y = y;
  e.Buttons = ButtonsOf(state);
  e.Mods = modsFromState(state);
  e.RawState = state;
  return e;
}

constexpr uint32_t kXEmbedEmbeddedNotify = 0, kXEmbedWindowDeactivate = 2, kXEmbedFocusIn = 4,
                   kXEmbedFocusOut = 5, kXEmbedRequestFocus = 3;

}  // namespace

x11Display::~x11Display() {
  if (conn) xcb_disconnect(conn);
}

bool x11Display::ok() const { return conn && !xcb_connection_has_error(conn); }

Error x11Display::loadKeymap() {
  const xcb_setup_t* setup = xcb_get_setup(conn);
  const uint8_t min = setup->min_keycode, max = setup->max_keycode;
  auto kc = xcb_get_keyboard_mapping(conn, min, static_cast<uint8_t>(max - min + 1));
  auto mc = xcb_get_modifier_mapping(conn);
  xcb_generic_error_t* e = nullptr;
  Reply km(xcb_get_keyboard_mapping_reply(conn, kc, &e));
  if (!km) {
    std::free(xcb_get_modifier_mapping_reply(conn, mc, nullptr));
    return RequestError("native: get keyboard mapping", conn, e);
  }
  Reply mm(xcb_get_modifier_mapping_reply(conn, mc, &e));
  if (!mm) return RequestError("native: get modifier mapping", conn, e);
  applyKeymap(km.p, mm.p);
  return {};
}

void x11Display::applyKeymap(const xcb_get_keyboard_mapping_reply_t* km,
                             const xcb_get_modifier_mapping_reply_t* mm) {
  x11Keymap map;
  map.minKeycode = xcb_get_setup(conn)->min_keycode;
  map.perCode = km->keysyms_per_keycode;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(km);
  map.syms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(km));
  const uint8_t* codes = xcb_get_modifier_mapping_keycodes(mm);
  map.scanModifiers(std::span<const uint8_t>(
                        codes, static_cast<size_t>(xcb_get_modifier_mapping_keycodes_length(mm))),
                    mm->keycodes_per_modifier);
  keymap = std::move(map);
}

void x11Display::forgetKeys() {
  keys.fill(x11HeldKey{});
  lastKey = x11KeyID{};
  echoes.clear();
}

Result<std::unique_ptr<x11Window>> x11Window::open(Window* window, uint32_t parent,
                                                   const Options& options) {
  auto d = std::make_unique<x11Display>();
  d->conn = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(d->conn))
    return Fail(ConnectionError("native: connect to X11 display", d->conn));
  xcb_connection_t* c = d->conn;
  const xcb_setup_t* setup = xcb_get_setup(c);

  auto ac = xcb_get_window_attributes(c, parent);
  auto gc = xcb_get_geometry(c, parent);
  Reply attrs(xcb_get_window_attributes_reply(c, ac, nullptr));
  Reply geom(xcb_get_geometry_reply(c, gc, nullptr));
  if (!attrs || !geom) return Fail(ErrParentGone());
  if (attrs->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
    return Fail(Error::New("native: X11 parent is not an InputOutput window"));

  for (auto it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it))
    if (it.data->root == geom->root) d->screen = it.data;
  if (!d->screen) return Fail(Error::New("native: X11 parent's screen not found"));

  const xcb_visualtype_t* vt = nullptr;
  for (auto di = xcb_screen_allowed_depths_iterator(d->screen); di.rem && !vt;
       xcb_depth_next(&di)) {
    if (di.data->depth != geom->depth) continue;
    for (auto vi = xcb_depth_visuals_iterator(di.data); vi.rem; xcb_visualtype_next(&vi))
      if (vi.data->visual_id == attrs->visual) {
        vt = vi.data;
        break;
      }
  }
  if (!vt) return Fail(Error::New("native: X11 parent visual not found"));
  if (vt->_class != XCB_VISUAL_CLASS_TRUE_COLOR)
    return Fail(Error::New("native: X11 visual is not TrueColor"));
  d->visualID = vt->visual_id;
  d->depth = geom->depth;
  d->visual.Depth = geom->depth;
  d->visual.Red = vt->red_mask;
  d->visual.Green = vt->green_mask;
  d->visual.Blue = vt->blue_mask;
  d->visual.MSBFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  bool format = false;
  for (auto fi = xcb_setup_pixmap_formats_iterator(setup); fi.rem; xcb_format_next(&fi))
    if (fi.data->depth == geom->depth) {
      d->visual.BitsPerPixel = fi.data->bits_per_pixel;
      d->visual.ScanlinePad = fi.data->scanline_pad;
      format = true;
      break;
    }
  if (!format) return Fail(Error::New("native: X11 depth has no pixmap format"));

  d->colormap = attrs->colormap;
  // With BIG-REQUESTS the request carries one more length word, which the
  // server counts against the same limit.
  const uint32_t maxLen = xcb_get_maximum_request_length(c);
  const bool big = maxLen > setup->maximum_request_length;
  d->maxRows = static_cast<size_t>(maxLen) * 4 - (big ? 28 : 24);

  if (Error err = d->loadKeymap()) return Fail(err);
  d->xkb = x11Xkb::load(c);

  const char* names[] = {"_XEMBED", "_XEMBED_INFO", "CLIPBOARD", "UTF8_STRING",
                         "TESSEL_NATIVE_PASTE"};
  xcb_intern_atom_cookie_t cookies[5];
  for (int i = 0; i < 5; ++i)
    cookies[i] = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(names[i])), names[i]);
  xcb_atom_t* slots[] = {&d->atoms.xembed, &d->atoms.xembedInfo, &d->atoms.clipboard,
                         &d->atoms.utf8String, &d->atoms.paste};
  for (int i = 0; i < 5; ++i) {
    Reply r(xcb_intern_atom_reply(c, cookies[i], nullptr));
    *slots[i] = r ? r->atom : 0;
  }

  std::unique_ptr<x11Window> w(new x11Window);
  w->window_ = window;
  w->parent_ = parent;
  int sndbuf = 0;
  socklen_t len = sizeof sndbuf;
  if (getsockopt(xcb_get_file_descriptor(c), SOL_SOCKET, SO_SNDBUF, &sndbuf, &len) == 0 &&
      sndbuf > 0)
    w->sendBuffer_ = static_cast<size_t>(sndbuf);
  w->input_ = options.Input;
  const uint32_t mask = x11BaseEvents | (options.Input ? x11InputEvents : 0);
  w->id_ = xcb_generate_id(c);
  const uint32_t values[] = {0, 0, mask};
  Reply<xcb_generic_error_t> created(xcb_request_check(
      c, xcb_create_window_checked(
             c, d->depth, w->id_, parent, 0, 0, static_cast<uint16_t>(options.Size.Width),
             static_cast<uint16_t>(options.Size.Height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
             d->visualID, XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK, values)));
  if (created || xcb_connection_has_error(c)) return Fail(ErrParentGone());
  d->windows[w->id_] = w.get();

  if (!options.Title.empty())
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w->id_, d->atoms.wmName, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(options.Title.size()), options.Title.data());
  if (d->atoms.xembedInfo) {
    const uint32_t info[] = {0, 1};  // version 0, XEMBED_MAPPED
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w->id_, d->atoms.xembedInfo, d->atoms.xembedInfo,
                        32, 2, info);
  }
  w->gc_ = xcb_generate_id(c);
  const uint32_t off = 0;
  w->display_ = std::move(d);
  xcb_generic_error_t* gcErr = xcb_request_check(
      c, xcb_create_gc_checked(c, w->gc_, w->id_, XCB_GC_GRAPHICS_EXPOSURES, &off));
  if (gcErr || xcb_connection_has_error(c)) {
    Error err = RequestError("native: create graphics context", c, gcErr);
    w->gc_ = 0;
    w->close();
    return Fail(err);
  }
  w->width_ = options.Size.Width;
  w->height_ = options.Size.Height;
  w->watchAncestors();
  xcb_map_window(c, w->id_);
  if (!w->flush()) {
    w->close();
    return Fail(ErrParentGone());
  }
  return w;
}

x11Window::~x11Window() { close(); }

// Bounded: a server that does not answer in time leaves the tree stale, to
// be walked again by a later call.
void x11Window::watchAncestors() {
  if (dead_ || !usable()) return;
  ++treeWalks_;
  xcb_connection_t* c = display_->conn;
  const auto deadline = Clock::now() + kTreeWait;
  bool late = false;
  std::vector<x11PathWindow> path{{id_}};
  for (int depth = 0; depth < 64; ++depth) {
    if (!room(kShortBytes)) return;
    const unsigned asked = xcb_query_tree(c, path.back().window).sequence;
    queued_ += kShortBytes;
    Reply tree(static_cast<xcb_query_tree_reply_t*>(awaitReply(asked, kTreeWait, &late, deadline)));
    if (late) return;
    if (!tree || tree->parent == 0 || tree->parent == tree->root) break;
    path.push_back({tree->parent});
  }
  // Every window's place and every ancestor's selections, asked at once.
  if (!room(2 * kShortBytes * path.size() + kAttributeBytes * (path.size() + ancestors_.size())))
    return;
  std::vector<unsigned> geometry, attributes;
  for (const x11PathWindow& p : path) {
    geometry.push_back(xcb_get_geometry(c, p.window).sequence);
    attributes.push_back(xcb_get_window_attributes(c, p.window).sequence);
  }
  queued_ += 2 * kShortBytes * path.size();
  for (size_t i = 0; i < path.size(); ++i) {
    if (late) {
      xcb_discard_reply(c, geometry[i]);
      xcb_discard_reply(c, attributes[i]);
      continue;
    }
    Reply g(static_cast<xcb_get_geometry_reply_t*>(
        awaitReply(geometry[i], kTreeWait, &late, deadline)));
    if (late) {
      xcb_discard_reply(c, attributes[i]);
      continue;
    }
    Reply a(static_cast<xcb_get_window_attributes_reply_t*>(
        awaitReply(attributes[i], kTreeWait, &late, deadline)));
    if (g) {
      path[i].x = g->x;
      path[i].y = g->y;
      path[i].border = g->border_width;
    }
    if (a) {
      path[i].allEvents = a->all_event_masks;
      path[i].dontPropagate = a->do_not_propagate_mask;
    }
  }
  if (late) return;
  std::vector<xcb_window_t> above;
  for (size_t i = 1; i < path.size(); ++i) above.push_back(path[i].window);
  const uint32_t watch = XCB_EVENT_MASK_STRUCTURE_NOTIFY, none = 0;
  for (xcb_window_t a : ancestors_)
    if (std::find(above.begin(), above.end(), a) == above.end())
      xcb_change_window_attributes(c, a, XCB_CW_EVENT_MASK, &none);
  for (xcb_window_t a : above)
    if (std::find(ancestors_.begin(), ancestors_.end(), a) == ancestors_.end())
      xcb_change_window_attributes(c, a, XCB_CW_EVENT_MASK, &watch);
  queued_ += kAttributeBytes * (path.size() + ancestors_.size());
  ancestors_ = std::move(above);
  path_ = std::move(path);
  treeStale_ = false;
  flush();
}

bool x11Window::ancestorEvent(uint8_t type, const xcb_generic_event_t* ev) {
  xcb_window_t about = 0;
  switch (type) {
    case XCB_UNMAP_NOTIFY:
      about = reinterpret_cast<const xcb_unmap_notify_event_t*>(ev)->event;
      break;
    case XCB_DESTROY_NOTIFY:
      about = reinterpret_cast<const xcb_destroy_notify_event_t*>(ev)->event;
      break;
    case XCB_REPARENT_NOTIFY:
      about = reinterpret_cast<const xcb_reparent_notify_event_t*>(ev)->event;
      // The window itself moved to another parent: its ancestry changed.
      if (about == id_) {
        treeStale_ = true;
        return true;
      }
      break;
    case XCB_CONFIGURE_NOTIFY:
    case XCB_MAP_NOTIFY:
    case XCB_GRAVITY_NOTIFY:
    case XCB_CIRCULATE_NOTIFY:
      about = reinterpret_cast<const xcb_map_notify_event_t*>(ev)->event;
      break;
    default:
      return false;
  }
  if (type == XCB_CONFIGURE_NOTIFY) {
    // A window on the path moved: its place is known without asking.
    auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(ev);
    for (x11PathWindow& p : path_)
      if (p.window == e->window) {
        p.x = e->x;
        p.y = e->y;
        p.border = e->border_width;
      }
    if (about == id_) return false;  // the window's own: routed as usual
  }
  if (std::find(ancestors_.begin(), ancestors_.end(), about) == ancestors_.end()) return false;
  if (type == XCB_UNMAP_NOTIFY) loseCapture();  // the window is no longer viewable
  if (type == XCB_REPARENT_NOTIFY || type == XCB_DESTROY_NOTIFY) treeStale_ = true;
  return true;
}

// xcb writes only after poll says the socket is writable, and waits for that
// without end; so nothing is handed to it to write while the socket is not
// (the server is not reading): the requests stay buffered for a later call.
bool x11Window::writable() const {
  pollfd p{xcb_get_file_descriptor(display_->conn), POLLOUT, 0};
  return poll(&p, 1, 0) != 0;  // an error or hang-up is xcb's to find
}

bool x11Window::flush() {
  if (!usable()) {
    dead_ = true;
    return false;
  }
  if (!writable()) {
    unflushed_ = true;
    return true;
  }
  unflushed_ = false;
  if (xcb_flush(display_->conn) <= 0 || xcb_connection_has_error(display_->conn)) {
    dead_ = true;
    return false;
  }
  queued_ = 0;
  return true;
}

bool x11Window::room(size_t bytes) {
  if (queued_ + bytes <= kQueueBudget) return true;
  // As full as it may get while the server does not read: written out only
  // once it does.
  if (!writable()) return false;
  flush();
  return !dead_ && queued_ + bytes <= kQueueBudget;
}

void x11Window::sendDeferred() {
  if (dead_ || !usable()) return;
  if (ungrabDeferred_ && !sendUngrab()) return;
  if (inputDeferred_ && !sendInput()) return;
  if (sizeDeferred_ && !sendSize()) return;
  if (focusDeferred_) sendFocus();
}

bool x11Window::sendSize() {
  sizeDeferred_ = true;
  if (!room(kConfigureBytes)) return false;
  sizeDeferred_ = false;
  const uint32_t values[] = {static_cast<uint32_t>(width_), static_cast<uint32_t>(height_)};
  resizeSequence_ = xcb_configure_window(display_->conn, id_, x11SizeMask, values).sequence;
  resizeAsked_ = true;
  queued_ += kConfigureBytes;
  flush();
  return true;
}

bool x11Window::sendInput() {
  inputDeferred_ = true;
  if (!room(kAttributeBytes)) return false;
  inputDeferred_ = false;
  const uint32_t events = x11BaseEvents | (input_ ? x11InputEvents : 0);
  xcb_change_window_attributes(display_->conn, id_, XCB_CW_EVENT_MASK, &events);
  queued_ += kAttributeBytes;
  flush();
  return true;
}

bool x11Window::sendUngrab() {
  ungrabDeferred_ = true;
  if (!room(kShortBytes)) return false;
  ungrabDeferred_ = false;
  xcb_ungrab_pointer(display_->conn, XCB_CURRENT_TIME);
  queued_ += kShortBytes;
  flush();
  return true;
}

bool x11Window::sendFocus() {
  focusDeferred_ = true;
  if (!room(kSendEventBytes)) return false;
  focusDeferred_ = false;
  xcb_client_message_event_t m{};
  m.response_type = XCB_CLIENT_MESSAGE;
  m.format = 32;
  m.window = embedder_;
  m.type = display_->atoms.xembed;
  m.data.data32[0] = XCB_CURRENT_TIME;
  m.data.data32[1] = kXEmbedRequestFocus;
  xcb_send_event(display_->conn, 0, embedder_, 0, reinterpret_cast<const char*>(&m));
  queued_ += kSendEventBytes;
  flush();
  return true;
}

// A server that does not answer in time has not said that the window is
// gone: it counts as alive.
bool x11Window::alive() {
  if (dead_ || !usable()) return false;
  if (!room(kShortBytes)) return true;
  xcb_connection_t* c = display_->conn;
  const unsigned asked = xcb_get_window_attributes(c, id_).sequence;
  queued_ += kShortBytes;
  bool late = false;
  Reply r(awaitReply(asked, kReplyWait, &late));
  return r || (late && !dead_ && usable());
}

bool x11Window::capture() {
  if (dead_ || !usable()) return false;
  if (treeStale_) watchAncestors();
  sendDeferred();
  // A grab that could not be asked for now is refused: asked later, it
  // could outlast the drag that wanted it.
  if (ungrabDeferred_ || !room(kGrabBytes)) return false;
  xcb_connection_t* c = display_->conn;
  // Not waited for: a refusal comes back later as EventCaptureLost.
  const auto cookie = xcb_grab_pointer(
      c, 0, id_, XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_BUTTON_MOTION, XCB_GRAB_MODE_ASYNC,
      XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME);
  if (grabAsked_) xcb_discard_reply(c, grabSequence_);
  grabAsked_ = true;
  grabSequence_ = cookie.sequence;
  queued_ += kGrabBytes;
  grabbed_ = flush();
  return grabbed_;
}

void x11Window::loseCapture() {
  if (!grabbed_) return;
  grabbed_ = false;
  Event e;
  e.Kind = EventCaptureLost;
  deliver(e);
}

void x11Window::releaseCapture() {
  grabbed_ = false;
  if (dead_ || !usable()) return;
  sendDeferred();
  sendUngrab();  // deferred when there is no room: a grab must not stay
}

void x11Window::close() {
  if (!display_) return;
  // Without room the requests are left out: the server destroys the window
  // with the connection anyway.
  if (display_->ok() && !dead_ && room(2 * kShortBytes + kInputFocusBytes)) {
    xcb_connection_t* c = display_->conn;
    if (gc_) xcb_free_gc(c, gc_);
    xcb_destroy_window(c, id_);
    const unsigned asked = xcb_get_input_focus(c).sequence;
    queued_ += 2 * kShortBytes + kInputFocusBytes;
    // The window is gone once the server answers; a stalled server is not
    // waited for long.
    std::free(awaitReply(asked, kCloseWait));
  }
  dead_ = true;
  display_->windows.erase(id_);
  display_.reset();  // closes the connection
}

int x11Window::descriptor() { return usable() ? xcb_get_file_descriptor(display_->conn) : -1; }

// Only an XEmbed embedder hands out the focus: taking it with SetInputFocus
// would leave the host with synthetic keys only, and with no focus at all
// once its window goes.
void x11Window::focus() {
  if (dead_ || !usable() || !embedder_ || !display_->atoms.xembed) return;
  sendDeferred();
  sendFocus();
}

void x11Window::takeFocus() {
  if (dead_ || !usable()) return;
  if (embedder_) {
    focus();
    return;
  }
  // No embedder hands it out: take it, for as long as the field is open,
  // and remember whose it was.
  xcb_connection_t* c = display_->conn;
  Reply r(static_cast<xcb_get_input_focus_reply_t*>(
      awaitReply(xcb_get_input_focus(c).sequence, kReplyWait)));
  // A server too slow to say whose it was gets it back as pointer-root
  // focus, which hands the keys to the window under the pointer.
  const xcb_window_t before =
      r ? r->focus : static_cast<xcb_window_t>(XCB_INPUT_FOCUS_POINTER_ROOT);
  if (before != id_) {
    focusBefore_ = before;
    focusTaken_ = true;
  }
  xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, id_, XCB_CURRENT_TIME);
  flush();
}

void x11Window::returnFocus() {
  if (!std::exchange(focusTaken_, false)) return;
  const xcb_window_t to = std::exchange(focusBefore_, 0);
  if (dead_ || !usable() || embedder_) return;
  // The window may be gone by now: the server's error is not waited for.
  xcb_set_input_focus(display_->conn, XCB_INPUT_FOCUS_PARENT, to, XCB_CURRENT_TIME);
  flush();
}

PointerState x11Window::pointer() {
  if (dead_ || !usable()) return {};
  // Without room, or without an answer in time, the state of the last
  // event seen.
  if (!room(kShortBytes)) return {false, 0, 0, lastState_};
  xcb_connection_t* c = display_->conn;
  const unsigned asked = xcb_query_pointer(c, id_).sequence;
  queued_ += kShortBytes;
  Reply r(static_cast<xcb_query_pointer_reply_t*>(awaitReply(asked, kReplyWait)));
  if (!r) return {false, 0, 0, lastState_};
  return {true, r->win_x, r->win_y, r->mask};
}

Error x11Window::present(const Image& image, std::span<const Rect> rects) {
  if (dead_ || !usable()) return ErrParentGone();
  const pixfmt::Visual& v = display_->visual;
  const size_t row = pixfmt::RowSize(v, width_);
  const size_t size = row * static_cast<size_t>(height_);
  if (frame_.size() != size) {
    frameOK_ = false;
    try {
      frame_.assign(size, 0);
    } catch (const std::bad_alloc&) {
      frame_ = {};
      return Error::New("native: present: out of memory");
    }
  }
  // Only the changed rectangles are converted and sent, once the retained
  // frame holds a whole picture of this size; else everything is.
  const bool parts = image.Width == width_ && image.Height == height_ && frameOK_;
  bool any = false;
  for (Rect r : rects) {
    if (!parts) r = {0, 0, width_, height_};
    r = {std::clamp(r.X0, 0, width_), std::clamp(r.Y0, 0, height_), std::clamp(r.X1, 0, width_),
         std::clamp(r.Y1, 0, height_)};
    if (r.X0 >= r.X1 || r.Y0 >= r.Y1) continue;
    if (Error err = pixfmt::ConvertRect(v, frame_, width_, height_, r.X0, r.Y0, r.X1, r.Y1, image))
      return err;
    convertedRows_ += static_cast<uint64_t>(r.Y1 - r.Y0);
    addPending(r);
    any = true;
    if (!parts) break;
  }
  if (any) frameOK_ = true;
  if (!sendPending(Clock::now() + kPresentWait)) return ErrParentGone();
  return {};
}

void x11Window::addPending(Rect r) {
  r.X0 = std::max(r.X0, 0);
  r.Y0 = std::max(r.Y0, 0);
  r.X1 = std::min(r.X1, width_);
  r.Y1 = std::min(r.Y1, height_);
  if (r.X0 >= r.X1 || r.Y0 >= r.Y1) return;
  // Rectangles that overlap or touch become one; a handful at most.
  auto joins = [](const Rect& a, const Rect& b) {
    return a.X0 <= b.X1 && b.X0 <= a.X1 && a.Y0 <= b.Y1 && b.Y0 <= a.Y1;
  };
  auto unite = [](Rect& a, const Rect& b) {
    a = {std::min(a.X0, b.X0), std::min(a.Y0, b.Y0), std::max(a.X1, b.X1), std::max(a.Y1, b.Y1)};
  };
  for (bool merged = true; merged;) {
    merged = false;
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      if (!joins(*it, r)) continue;
      unite(r, *it);
      pending_.erase(it);
      merged = true;
      break;
    }
  }
  constexpr size_t kMaxPending = 16;
  if (pending_.size() >= kMaxPending) {
    for (const Rect& p : pending_) unite(r, p);
    pending_.clear();
  }
  pending_.push_back(r);
}

// A band is at most a quarter of the socket's buffer: sent only while the
// socket is writable (at most a quarter full), it never has to wait; and no
// larger than the server's request limit.
size_t x11Window::bandBytes() const {
  const size_t socket = sendBuffer_ ? std::max<size_t>(sendBuffer_ / 4, 4096) : 64 * 1024;
  return std::min(display_->maxRows, socket);
}

long x11Window::unread() const {
  int queued = 0;
  if (sendBuffer_ == 0 || ioctl(xcb_get_file_descriptor(display_->conn), SIOCOUTQ, &queued) != 0)
    return -1;
  return queued;
}

bool x11Window::sendPending(Clock::time_point deadline) {
  if (dead_ || !usable()) return false;
  const pixfmt::Visual& v = display_->visual;
  const int fd = xcb_get_file_descriptor(display_->conn);
  const size_t band = bandBytes();
  while (!pending_.empty()) {
    const size_t at = nextPending();
    Rect& r = pending_[at];
    const int w = r.X1 - r.X0;
    const size_t row = pixfmt::RowSize(v, w);
    if (row == 0) {
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(at));
      continue;
    }
    const size_t limit = std::max(row, band);
    const int rows = std::clamp(static_cast<int>(limit / row), 1, r.Y1 - r.Y0);
    const size_t bytes = row * static_cast<size_t>(rows);
    if (!writable()) {
      // No room: wait a little while the server reads, not while it does
      // not (it read nothing since the last time it was found stalled).
      const long queued = unread();
      if (Clock::now() >= deadline || (queued >= 0 && queued == stalledAt_)) return true;
      pollfd p{fd, POLLOUT, 0};
      const auto slice = std::min<Clock::duration>(kRoomSlice, deadline - Clock::now());
      const timespec ts{0, std::chrono::duration_cast<std::chrono::nanoseconds>(slice).count()};
      const int ready = ppoll(&p, 1, &ts, nullptr);
      if (ready <= 0 && (queued < 0 || unread() >= queued)) {
        stalledAt_ = queued;
        return true;
      }
      continue;
    }
    const size_t full = pixfmt::RowSize(v, width_);
    const uint8_t* data = frame_.data() + full * static_cast<size_t>(r.Y0);
    if (w != width_) {
      // A band narrower than the window: its rows packed one after another.
      const size_t pixel = v.BitsPerPixel / 8;
      scratch_.resize(bytes);
      for (int y = 0; y < rows; ++y)
        std::memcpy(scratch_.data() + row * static_cast<size_t>(y),
                    data + full * static_cast<size_t>(y) + pixel * static_cast<size_t>(r.X0),
                    pixel * static_cast<size_t>(w));
      data = scratch_.data();
    }
    xcb_put_image(display_->conn, XCB_IMAGE_FORMAT_Z_PIXMAP, id_, gc_, static_cast<uint16_t>(w),
                  static_cast<uint16_t>(rows), static_cast<int16_t>(r.X0),
                  static_cast<int16_t>(r.Y0), 0, display_->depth, static_cast<uint32_t>(bytes),
                  data);
    ++putImages_;
    sentBytes_ += bytes + 24;
    queued_ += bytes + 24;
    stalledAt_ = -1;  // it read since: it is not stalled
    if (!flush()) return false;
    r.Y0 += rows;
    cursor_ = r.Y0;
    if (r.Y0 >= r.Y1) pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return true;
}

// Sending goes on below the last row sent (and then from the top again), so
// a frame that changes on every tick is still sent whole over a few.
size_t x11Window::nextPending() {
  size_t best = pending_.size(), top = 0;
  for (size_t i = 0; i < pending_.size(); ++i) {
    const Rect& r = pending_[i];
    if (r.Y0 < pending_[top].Y0) top = i;
    if (r.Y1 > cursor_ && (best == pending_.size() || r.Y0 < pending_[best].Y0)) best = i;
  }
  if (best == pending_.size()) {
    cursor_ = 0;
    return top;
  }
  Rect& r = pending_[best];
  if (r.Y0 < cursor_) {
    // Above the cursor it waits for the next round.
    const Rect above{r.X0, r.Y0, r.X1, cursor_};
    r.Y0 = cursor_;
    pending_.push_back(above);
  }
  return best;
}

void* x11Window::awaitReply(unsigned sequence, std::chrono::microseconds limit, bool* late,
                            Clock::time_point until) {
  xcb_connection_t* c = display_->conn;
  if (!flush()) return nullptr;
  const auto deadline = std::min(until, Clock::now() + limit);
  const int fd = xcb_get_file_descriptor(c);
  while (true) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (xcb_poll_for_reply(c, sequence, &reply, &error)) {
      std::free(error);
      return reply;
    }
    if (xcb_connection_has_error(c)) return nullptr;
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) {
      xcb_discard_reply(c, sequence);
      if (late) *late = true;
      return nullptr;
    }
    pollfd p{fd, POLLIN, 0};
    const timespec ts{0, std::chrono::duration_cast<std::chrono::nanoseconds>(left).count()};
    ppoll(&p, 1, &ts, nullptr);
  }
}

int x11Window::takeReplies() {
  xcb_connection_t* c = display_->conn;
  int delivered = 0;
  if (grabAsked_) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (xcb_poll_for_reply(c, grabSequence_, &reply, &error)) {
      grabAsked_ = false;
      Reply<xcb_grab_pointer_reply_t> r(static_cast<xcb_grab_pointer_reply_t*>(reply));
      std::free(error);
      if ((!r || r->status != XCB_GRAB_STATUS_SUCCESS) && grabbed_) {
        loseCapture();
        ++delivered;
      }
    }
  }
  if (keymapAsked_) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (!keyboardReply_ && xcb_poll_for_reply(c, keyboardSequence_, &reply, &error)) {
      std::free(error);
      error = nullptr;
      keyboardReply_.reset(reply);
      if (!reply) {  // refused: the keymap stays as it was
        xcb_discard_reply(c, modifierSequence_);
        keymapAsked_ = false;
      }
    }
    if (keyboardReply_ && xcb_poll_for_reply(c, modifierSequence_, &reply, &error)) {
      std::free(error);
      Reply<xcb_get_modifier_mapping_reply_t> mm(
          static_cast<xcb_get_modifier_mapping_reply_t*>(reply));
      if (mm)
        display_->applyKeymap(
            static_cast<const xcb_get_keyboard_mapping_reply_t*>(keyboardReply_.get()), mm.p);
      keyboardReply_.reset();
      keymapAsked_ = false;
    }
  }
  return delivered;
}

Error x11Window::resize(Size size) {
  if (dead_ || !usable()) return ErrParentGone();
  if (size.Width == width_ && size.Height == height_) return {};
  width_ = size.Width;
  height_ = size.Height;
  frameOK_ = false;
  pending_.clear();  // the frame is converted anew at the next present
  sendDeferred();
  sendSize();  // without room, once the server reads again
  if (dead_ || !usable()) return ErrParentGone();
  return {};
}

void x11Window::setInput(InputMask mask) {
  input_ = mask;
  if (dead_ || !usable()) return;
  sendDeferred();
  sendInput();
}

bool x11Window::deliver(const Event& ev) {
  if (window_->closed_ || !window_->handler_) return false;
  return window_->handler_(*window_, ev);
}

// No round trip and no waiting: what the server has sent is taken, what
// the connection had no room for is sent as far as it has now.
int x11Window::pump(int limit) {
  int taken = 0;
  if (!dead_ && usable()) {
    if (unflushed_) flush();
    sendDeferred();
    if (!pending_.empty()) sendPending(Clock::now() + kPresentWait);
    taken += takeReplies();
    if (window_->closed_) return taken;
  }
  while (taken < limit && usable()) {
    xcb_generic_event_t* ev = xcb_poll_for_event(display_->conn);
    if (!ev) break;
    ++taken;
    dispatch(ev);
    std::free(ev);
    if (window_->closed_) return taken;
  }
  // A connection that failed ends the window: the handler hears of it once.
  if (display_ && !display_->ok() && !destroyedReported_) {
    dead_ = true;
    destroyedReported_ = true;
    Event e;
    e.Kind = EventDestroyed;
    deliver(e);
    if (taken < limit) ++taken;
  }
  return taken;
}

void x11Window::dispatch(const xcb_generic_event_t* ev) {
  const uint8_t type = ev->response_type & 0x7F;
  if (type == 0) return;  // an error of an unchecked request: ignored
  if (ancestorEvent(type, ev)) return;
  if (display_->xkb && display_->xkb->changes(ev)) {
    // xkbcommon reads the new keymap waiting for its answers; it changes
    // only when the user switches layouts.
    display_->xkb->reload(display_->conn);
    return;
  }
  if (type == XCB_MAPPING_NOTIFY) {
    auto* m = reinterpret_cast<const xcb_mapping_notify_event_t*>(ev);
    if (m->request == XCB_MAPPING_POINTER) return;
    if (display_->xkb && display_->xkb->reload(display_->conn)) return;
    // Asked for without waiting; the answers are taken by a later pump.
    // Without room the keymap stays as it is.
    if (!room(kShortBytes + kInputFocusBytes)) return;
    xcb_connection_t* c = display_->conn;
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (keymapAsked_) {
      if (!keyboardReply_) xcb_discard_reply(c, keyboardSequence_);
      xcb_discard_reply(c, modifierSequence_);
      keyboardReply_.reset();
    }
    keyboardSequence_ =
        xcb_get_keyboard_mapping(c, setup->min_keycode,
                                 static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1))
            .sequence;
    modifierSequence_ = xcb_get_modifier_mapping(c).sequence;
    queued_ += kShortBytes + kInputFocusBytes;
    keymapAsked_ = true;
    flush();
    return;
  }
  // Every other event names its window at the same offset (4) except the
  // structure events, which name the window they are about at 8.
  xcb_window_t target = 0;
  switch (type) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
    case XCB_MOTION_NOTIFY:
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY:
      target = reinterpret_cast<const xcb_key_press_event_t*>(ev)->event;
      break;
    case XCB_EXPOSE:
      target = reinterpret_cast<const xcb_expose_event_t*>(ev)->window;
      break;
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT:
      target = reinterpret_cast<const xcb_focus_in_event_t*>(ev)->event;
      break;
    case XCB_UNMAP_NOTIFY:
      target = reinterpret_cast<const xcb_unmap_notify_event_t*>(ev)->event;
      break;
    case XCB_DESTROY_NOTIFY:
      target = reinterpret_cast<const xcb_destroy_notify_event_t*>(ev)->event;
      break;
    case XCB_CLIENT_MESSAGE:
      target = reinterpret_cast<const xcb_client_message_event_t*>(ev)->window;
      break;
    case XCB_CONFIGURE_NOTIFY:
      target = reinterpret_cast<const xcb_configure_notify_event_t*>(ev)->window;
      break;
    default:
      return;
  }
  if (!display_->windows.contains(target)) return;

  if (type >= XCB_KEY_PRESS && type <= XCB_LEAVE_NOTIFY)
    lastState_ = reinterpret_cast<const xcb_key_press_event_t*>(ev)->state;
  switch (type) {
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
      auto* b = reinterpret_cast<const xcb_button_press_event_t*>(ev);
      const bool press = type == XCB_BUTTON_PRESS;
      if (b->detail >= 4 && b->detail <= 7) {
        // A wheel click is its press alone; one the handler did not use goes
        // on to the host (press and release), as unused keys do.
        x11HeldKey& wheel = wheels_[b->detail - 4];
        if (!press) {
          if (wheel.forwarded && !dead_ && usable())
            forward(reinterpret_cast<const xcb_key_press_event_t*>(b), false, wheel);
          wheel = {};
          return;
        }
        Event e = PointerEvent(EventWheel, b->event_x, b->event_y, b->state);
        e.RawButton = b->detail;
        if (b->detail == 4) e.WheelY = 1;
        if (b->detail == 5) e.WheelY = -1;
        if (b->detail == 6) e.WheelX = -1;
        if (b->detail == 7) e.WheelX = 1;
        const bool used = deliver(e);
        wheel = {};
        if (used || window_->closed_ || dead_ || !usable()) return;
        wheel.forwarded = true;
        lookupTarget(wheel, XCB_EVENT_MASK_BUTTON_PRESS);
        forward(reinterpret_cast<const xcb_key_press_event_t*>(b), true, wheel);
        return;
      }
      Event e =
          PointerEvent(press ? EventPointerDown : EventPointerUp, b->event_x, b->event_y, b->state);
      e.Button = ButtonOf(b->detail);
      e.RawButton = b->detail;
      e.Clicks = 1;
      deliver(e);
      return;
    }
    case XCB_MOTION_NOTIFY: {
      auto* m = reinterpret_cast<const xcb_motion_notify_event_t*>(ev);
      deliver(PointerEvent(EventPointerMove, m->event_x, m->event_y, m->state));
      return;
    }
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY: {
      auto* m = reinterpret_cast<const xcb_enter_notify_event_t*>(ev);
      // The crossing the server makes when it ends a grab we did not
      // release ourselves (a hidden ancestor gives us no UnmapNotify).
      if (m->mode == XCB_NOTIFY_MODE_UNGRAB && grabbed_) {
        loseCapture();
        return;
      }
      deliver(PointerEvent(type == XCB_ENTER_NOTIFY ? EventPointerEnter : EventPointerLeave,
                           m->event_x, m->event_y, m->state));
      return;
    }
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
      onKey(reinterpret_cast<const xcb_key_press_event_t*>(ev), type == XCB_KEY_PRESS);
      return;
    case XCB_EXPOSE: {
      // The exposed parts are sent again from the retained frame; only
      // without one is the handler asked to draw.
      auto* x = reinterpret_cast<const xcb_expose_event_t*>(ev);
      if (frameOK_ && !dead_) addPending({x->x, x->y, x->x + x->width, x->y + x->height});
      if (x->count != 0) return;
      if (frameOK_ && !dead_) {
        sendPending(Clock::now() + kPresentWait);
        return;
      }
      Event e;
      e.Kind = EventExpose;
      deliver(e);
      return;
    }
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT: {
      auto* f = reinterpret_cast<const xcb_focus_in_event_t*>(ev);
      if (f->mode != XCB_NOTIFY_MODE_NORMAL || f->detail == XCB_NOTIFY_DETAIL_INFERIOR) return;
      Event e;
      if (type == XCB_FOCUS_IN) {
        if (f->detail == XCB_NOTIFY_DETAIL_POINTER || input_ == 0) return;
        e.Kind = EventFocusIn;
      } else {
        if (input_ != 0 && f->detail == XCB_NOTIFY_DETAIL_POINTER) return;
        e.Kind = EventFocusOut;
      }
      deliver(e);
      return;
    }
    case XCB_UNMAP_NOTIFY: {
      if (reinterpret_cast<const xcb_unmap_notify_event_t*>(ev)->window != id_) return;
      display_->forgetKeys();
      loseCapture();
      if (window_->closed_) return;
      Event e;
      e.Kind = EventFocusOut;
      deliver(e);
      return;
    }
    case XCB_DESTROY_NOTIFY: {
      if (reinterpret_cast<const xcb_destroy_notify_event_t*>(ev)->window != id_) return;
      display_->forgetKeys();
      dead_ = true;
      destroyedReported_ = true;
      display_->windows.erase(id_);
      Event e;
      e.Kind = EventDestroyed;
      deliver(e);
      return;
    }
    case XCB_CONFIGURE_NOTIFY:
      onConfigure(reinterpret_cast<const xcb_configure_notify_event_t*>(ev));
      return;
    case XCB_CLIENT_MESSAGE: {
      auto* m = reinterpret_cast<const xcb_client_message_event_t*>(ev);
      if (!display_->atoms.xembed || m->type != display_->atoms.xembed || m->format != 32) return;
      Event e;
      switch (m->data.data32[1]) {
        case kXEmbedEmbeddedNotify:
          embedder_ = m->data.data32[3];
          return;
        case kXEmbedWindowDeactivate:
        case kXEmbedFocusOut:
          e.Kind = EventFocusOut;
          break;
        case kXEmbedFocusIn:
          if (input_ == 0) return;
          e.Kind = EventFocusIn;
          break;
        default:
          return;
      }
      deliver(e);
      return;
    }
    default:
      return;
  }
}

// A host may size the window itself (suil does, for jalv.gtk3) instead of
// asking the handler: the window takes the size and says so.
void x11Window::onConfigure(const xcb_configure_notify_event_t* ev) {
  if (ev->window != id_ || dead_) return;
  // Our own size, not yet sent for want of room, is newer than any the
  // server reports.
  if (sizeDeferred_) return;
  // Sent before the server handled our own last resize: that size is newer.
  // xcb widens the event's sequence number to the request count.
  if (resizeAsked_) {
    const uint32_t handled = reinterpret_cast<const xcb_generic_event_t*>(ev)->full_sequence;
    if (static_cast<int32_t>(handled - resizeSequence_) < 0) return;
    resizeAsked_ = false;
  }
  if (ev->width == width_ && ev->height == height_) return;
  if (ev->width == 0 || ev->height == 0) return;
  width_ = ev->width;
  height_ = ev->height;
  frameOK_ = false;
  pending_.clear();  // the frame is converted anew at the next present
  Event e;
  e.Kind = EventResized;
  e.Width = width_;
  e.Height = height_;
  deliver(e);
}

void x11Window::onKey(const xcb_key_press_event_t* ev, bool press) {
  x11Display& d = *display_;
  const x11KeyID id{press, ev->detail, ev->time};
  for (auto it = d.echoes.begin(); it != d.echoes.end(); ++it)
    if (*it == id) {
      d.echoes.erase(it);  // our own forwarded stroke, sent back by the host
      return;
    }

  Event e;
  e.Kind = press ? EventKeyDown : EventKeyUp;
  uint32_t ks = 0;
  int32_t rune = 0;
  if (d.xkb) {
    const x11Xkb::key k = d.xkb->lookup(ev->detail, ev->state);
    ks = k.keysym;
    rune = k.rune;
  } else {
    ks = d.keymap.keysym(ev->detail, ev->state);
    rune = runeFromKeysym(ks);
  }
  e.Key = keyFromKeysym(ks);
  if (!(ev->state & x11ControlMask)) e.Rune = rune;
  e.Mods = modsFromState(ev->state);
  e.RawKey = ks;
  e.RawState = ev->state;
  e.x11Keycode_ = ev->detail;
  const bool used = deliver(e);

  // The handler may have closed the window.
  if (!display_) return;
  const x11KeyID previous = d.lastKey;
  d.lastKey = id;
  if (dead_ || window_->closed_ || !usable()) return;
  // A key sent in by our XEmbed embedder is one it already has: sending it
  // back would run its handlers twice.
  if (embedder_ && (ev->response_type & 0x80)) return;

  x11HeldKey& held = d.keys[ev->detail];
  if (!press) {
    if (held.forwarded && held.down) forward(ev, false, held);
    held.down = false;
    return;
  }
  if (!held.down) {
    // The press of an auto-repeat pair follows a release of the same key at
    // the same time; it keeps the first press's decision.
    const bool repeat = ev->time != 0 && !previous.press && previous.code == ev->detail &&
                        previous.time == ev->time;
    if (!repeat) {
      held = x11HeldKey{};
      held.forwarded = !used;
      if (held.forwarded) lookupTarget(held, XCB_EVENT_MASK_KEY_PRESS);
    }
  }
  held.down = true;
  if (held.forwarded) forward(ev, true, held);
}

void x11Window::lookupTarget(x11HeldKey& held, uint32_t mask) {
  if (treeStale_) watchAncestors();
  held.target = 0;
  if (path_.size() < 2) return;
  // The window's origin in each ancestor: its own place plus those of the
  // windows between.
  int dx = 0, dy = 0;
  for (size_t i = 1; i < path_.size(); ++i) {
    const x11PathWindow& below = path_[i - 1];
    dx += below.x + below.border;
    dy += below.y + below.border;
    const x11PathWindow& p = path_[i];
    if (p.allEvents & mask) {
      held = {held.forwarded,
              held.down,
              p.window,
              below.window,
              mask,
              static_cast<int16_t>(dx),
              static_cast<int16_t>(dy)};
      return;
    }
    if (p.dontPropagate & mask) return;
  }
  // Nobody listens on the way up: the host's embedding window gets it.
  held.target = path_[1].window;
  held.child = id_;
  held.mask = 0;
  held.dx = static_cast<int16_t>(path_[0].x + path_[0].border);
  held.dy = static_cast<int16_t>(path_[0].y + path_[0].border);
}

void x11Window::forward(const xcb_key_press_event_t* ev, bool press, const x11HeldKey& held) {
  // A stroke that finds no room is dropped: sent later, it would arrive out
  // of time.
  if (!held.target || !room(kSendEventBytes)) return;
  const uint8_t type = ev->response_type & 0x7F;
  const bool key = type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE;
  xcb_key_press_event_t out{};
  // Key and button events share their layout.
  out.response_type = key ? (press ? XCB_KEY_PRESS : XCB_KEY_RELEASE)
                          : (press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE);
  out.detail = ev->detail;
  out.sequence = ev->sequence;
  out.time = ev->time;
  out.root = ev->root;
  out.event = held.target;
  out.child = held.child;
  out.root_x = ev->root_x;
  out.root_y = ev->root_y;
  out.event_x = static_cast<int16_t>(ev->event_x + held.dx);
  out.event_y = static_cast<int16_t>(ev->event_y + held.dy);
  out.state = ev->state;
  out.same_screen = ev->same_screen;
  uint32_t mask = held.mask;
  if (!press && mask) mask = key ? XCB_EVENT_MASK_KEY_RELEASE : XCB_EVENT_MASK_BUTTON_RELEASE;
  xcb_send_event(display_->conn, 0, held.target, mask, reinterpret_cast<const char*>(&out));
  queued_ += kSendEventBytes;
  flush();
  if (!key) return;
  x11Display& d = *display_;
  if (d.echoes.size() >= x11EchoLimit) d.echoes.erase(d.echoes.begin());
  d.echoes.push_back(x11KeyID{press, ev->detail, ev->time});
}

}  // namespace tessel::native

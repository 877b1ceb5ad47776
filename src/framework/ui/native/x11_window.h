// The X11 backend of the native window: one server connection per window,
// the child window inside the host's window, presenting, the event pump
// with its translation, and key forwarding to the host.
#pragma once

#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <vector>

#include "framework/ui/native/native.h"
#include "framework/ui/native/x11_keymap.h"
#include "framework/ui/native/x11_xkb.h"

namespace tessel::native {

// Motion is selected only while a button is held (a drag), never for mere
// hovering, which would cost the host's thread an event each.
inline constexpr uint32_t x11BaseEvents = 0x22A00C;  // buttons, button motion, exposure,
                                                     // structure, focus
inline constexpr uint32_t x11InputEvents = 0x33;     // keys, crossing
inline constexpr uint16_t x11SizeMask = 12;          // ConfigureWindow width | height
inline constexpr size_t x11EchoLimit = 8;

struct x11HeldKey {
  bool forwarded = false;
  bool down = false;
  xcb_window_t target = 0;
  xcb_window_t child = 0;
  uint32_t mask = 0;
  int16_t dx = 0, dy = 0;  // the window's origin in the target
};

// One window on the way from the plug-in window up to below the root: its
// place in its parent and, for the ancestors, what is selected on it.
struct x11PathWindow {
  xcb_window_t window = 0;
  int16_t x = 0, y = 0;
  uint16_t border = 0;
  uint32_t allEvents = 0;      // every client's event masks
  uint32_t dontPropagate = 0;  // the do-not-propagate mask
};

struct x11KeyID {
  bool press = false;
  uint32_t code = 0;
  uint32_t time = 0;
  bool operator==(const x11KeyID&) const = default;
};

struct x11Atoms {
  xcb_atom_t xembed = 0;
  xcb_atom_t xembedInfo = 0;
  xcb_atom_t clipboard = 0;
  xcb_atom_t utf8String = 0;
  xcb_atom_t paste = 0;
  xcb_atom_t wmName = 39;  // predefined WM_NAME
};

// One per window: each window has its own connection.
struct x11Display {
  xcb_connection_t* conn = nullptr;
  const xcb_screen_t* screen = nullptr;
  pixfmt::Visual visual;
  xcb_visualid_t visualID = 0;
  uint8_t depth = 0;
  xcb_colormap_t colormap = 0;
  size_t maxRows = 0;           // largest PutImage payload in bytes
  x11Keymap keymap;             // the core protocol's rules: without XKB
  std::unique_ptr<x11Xkb> xkb;  // the server's XKB keymap, when it has one
  x11Atoms atoms;
  std::unordered_map<xcb_window_t, x11Window*> windows;
  std::array<x11HeldKey, 256> keys{};
  x11KeyID lastKey;
  std::vector<x11KeyID> echoes;

  ~x11Display();
  // Connection usable: open and without error.
  bool ok() const;
  // Loads the keymap, waiting for the server's answers (at open).
  Error loadKeymap();
  // Takes the server's keyboard and modifier mappings as the keymap.
  void applyKeymap(const xcb_get_keyboard_mapping_reply_t* km,
                   const xcb_get_modifier_mapping_reply_t* mm);
  void forgetKeys();
};

class x11Window final : public Backend {
 public:
  // The open sequence on `parent`; the result belongs to `window`.
  static Result<std::unique_ptr<x11Window>> open(Window* window, uint32_t parent,
                                                 const Options& options);
  ~x11Window() override;

  bool alive() override;
  bool capture() override;
  void close() override;
  int descriptor() override;
  void focus() override;
  void takeFocus() override;
  void returnFocus() override;
  PointerState pointer() override;
  Error present(const Image& image, std::span<const Rect> rects) override;
  int pump(int limit) override;
  void releaseCapture() override;
  Error resize(Size size) override;
  void setInput(InputMask mask) override;

  // For tests and measurements.
  xcb_window_t windowID() const { return id_; }
  xcb_gcontext_t gcID() const { return gc_; }
  const x11Display& display() const { return *display_; }
  uint64_t convertedRows() const { return convertedRows_; }
  // Walks of the window tree made so far (each costs round trips).
  uint64_t treeWalks() const { return treeWalks_; }
  uint64_t putImages() const { return putImages_; }
  // Bytes of PutImage requests sent so far.
  uint64_t sentBytes() const { return sentBytes_; }
  // Parts of the retained frame not yet sent (the connection was full).
  const std::vector<Rect>& pendingRects() const { return pending_; }
  // The largest PutImage payload sent at once.
  size_t bandBytes() const;

 private:
  x11Window() = default;

  bool usable() const { return display_ && display_->ok(); }
  // Flushes; on a connection error the window becomes dead. While the
  // socket is full the requests stay buffered for a later flush.
  bool flush();
  bool writable() const;
  // Whether a request of `bytes` may be handed to xcb now without xcb
  // having to write (and wait for the socket); the caller adds the bytes to
  // queued_ once it sent the request.
  bool room(size_t bytes);
  // Sends the requests held back for want of room, as far as there is room.
  void sendDeferred();
  // The window's size and event mask, and the ungrab and focus requests, to
  // the server; false (and deferred) when there is no room now.
  bool sendSize();
  bool sendInput();
  bool sendUngrab();
  bool sendFocus();
  // Marks a rectangle of the retained frame to be sent.
  void addPending(Rect r);
  // Sends pending parts of the frame while the connection has room for
  // them, waiting for room only while the server drains it and never past
  // `deadline`; what is left goes on the next call. False when the
  // connection failed.
  bool sendPending(std::chrono::steady_clock::time_point deadline);
  // The index of the pending rectangle to send from next.
  size_t nextPending();
  // Bytes the server has not read yet, -1 when unknown.
  long unread() const;
  // The reply to request `sequence`, waited for at most `limit` (and never
  // past `deadline`); null when it failed or did not come in time (then it
  // is dropped when it comes, and *late is set).
  void* awaitReply(unsigned sequence, std::chrono::microseconds limit, bool* late = nullptr,
                   std::chrono::steady_clock::time_point deadline =
                       std::chrono::steady_clock::time_point::max());
  // Replies asked for without waiting: the pointer grab, the keymap.
  // The number of events they gave the handler.
  int takeReplies();
  bool deliver(const Event& ev);
  void dispatch(const xcb_generic_event_t* ev);
  void onKey(const xcb_key_press_event_t* ev, bool press);
  void onConfigure(const xcb_configure_notify_event_t* ev);
  // The window that takes forwarded events of `mask` (KeyPress or
  // ButtonPress): the first ancestor where some client selects them, else
  // the host's embedding window; from the path learned at open, walked
  // again only after the tree changed.
  void lookupTarget(x11HeldKey& held, uint32_t mask);
  // Sends `ev` (a key or button event) on to held.target.
  void forward(const xcb_key_press_event_t* ev, bool press, const x11HeldKey& held);
  // The grab is gone without our asking: tell the handler once.
  void loseCapture();
  // Walks up from the window to below the root (round trips) and watches
  // the structure of every window on the way, so that a hidden, moved or
  // reparented ancestor is seen; the path is kept.
  void watchAncestors();
  // A structure event of an ancestor; false when `ev` is none of those.
  bool ancestorEvent(uint8_t type, const xcb_generic_event_t* ev);

  std::unique_ptr<x11Display> display_;
  Window* window_ = nullptr;
  xcb_window_t id_ = 0;
  xcb_window_t parent_ = 0;
  xcb_gcontext_t gc_ = 0;
  int width_ = 0, height_ = 0;
  InputMask input_ = 0;
  bool dead_ = false;
  bool destroyedReported_ = false;
  // A pointer grab of ours is active; the server may end it without being
  // asked (the window stops being viewable), which the handler hears as
  // EventCaptureLost.
  bool grabbed_ = false;
  // The windows from the parent up to below the root, as last walked; stale
  // once one of them (or the window) was reparented or destroyed.
  std::vector<xcb_window_t> ancestors_;
  bool treeStale_ = true;
  std::vector<x11PathWindow> path_;  // the window itself, then ancestors_
  // Wheel buttons 4 to 7 whose press went to the host: their release goes too.
  std::array<x11HeldKey, 4> wheels_{};
  std::vector<uint8_t> frame_;
  bool frameOK_ = false;
  xcb_window_t embedder_ = 0;
  // Who had the keyboard before takeFocus took it (no embedder; None is 0).
  xcb_window_t focusBefore_ = 0;
  bool focusTaken_ = false;
  uint64_t convertedRows_ = 0;
  uint64_t putImages_ = 0;
  uint64_t sentBytes_ = 0;
  uint64_t treeWalks_ = 0;
  std::vector<Rect> pending_;
  int cursor_ = 0;                // the row below the last band sent
  std::vector<uint8_t> scratch_;  // rows of a band narrower than the window
  size_t sendBuffer_ = 0;         // the socket's send buffer, 0 when unknown
  bool unflushed_ = false;        // requests wait in xcb's buffer
  size_t queued_ = 0;             // bytes handed to xcb since its buffer was last written
  // Held back while the server was not reading: the latest of each.
  bool sizeDeferred_ = false, inputDeferred_ = false, ungrabDeferred_ = false,
       focusDeferred_ = false;
  long stalledAt_ = -1;  // unread() when the server was last found not reading
  // The GrabPointer whose answer has not come yet.
  bool grabAsked_ = false;
  unsigned grabSequence_ = 0;
  // The window's last ConfigureWindow of its own: the structure events the
  // server sent before handling it are older than the size it set.
  bool resizeAsked_ = false;
  unsigned resizeSequence_ = 0;
  // The keymap requests of a MappingNotify whose answers have not come yet.
  bool keymapAsked_ = false;
  unsigned keyboardSequence_ = 0, modifierSequence_ = 0;
  std::unique_ptr<void, void (*)(void*)> keyboardReply_{nullptr, std::free};
  // The state mask of the last pointer or key event.
  uint32_t lastState_ = 0;
};

}  // namespace tessel::native

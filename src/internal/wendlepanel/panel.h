// The panel window: the editor's view of the native X11 window. It queues
// the native window's events, simplified to integer coordinates and raw X11
// button and state values, for the editor to take with Next, and presents
// finished RGBA pictures of the window's size with Draw.
//
// Thread contract: single-threaded. Every call is made on the host's
// user-interface thread (from the editor's view calls and its run-loop
// timer); the panel has no locks and starts no thread. Next pumps at most
// one X11 event per call and never waits for one (each pump costs at most
// one server round trip). Nothing here throws, blocks on input, or crashes
// when the X server fails: a failed window answers false, zero or nothing.
//
// Lifetime: OpenX11 opens the window (and its own X connection); Close, or
// destroying the panel, closes both. After Close, Next answers nothing and
// Draw, Capture and Focus do nothing; queued events are abandoned. The panel
// must not be destroyed from inside one of its own calls.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "framework/ui/native/native.h"

namespace tessel::wendlepanel {

enum Kind : int {
  KindNothing = -1,  // an X11 event was handled but gave nothing to report
  Expose = 0,
  Press = 1,
  Release = 2,
  Motion = 3,
  Blur = 4,
  Destroy = 5,
  Choice = 6,  // menu choice; no menus in this system
  Enter = 7,
  Leave = 8,
  KeyDown = 9,
  FocusIn = 10,
  Clipboard = 11,
  KeyUp = 12,
  CaptureLost = 13,  // the server ended the pointer grab without being asked
  Resized = 14,      // the host resized the window (to Width x Height)
};

struct Event {
  int Kind = 0;
  int X = 0, Y = 0;        // window pixels, truncated toward zero
  int Button = 0;          // X11 button: 1 left, 2 middle, 3 right, 4..7 wheel
  unsigned Modifiers = 0;  // X11 state mask: ShiftMask 1, ControlMask 4, ...
  uint64_t Key = 0;        // X11 keysym of a key event
  uint32_t Keycode = 0;    // X11 keycode, only with physical keys
  std::string Text;        // a key's character (UTF-8), or clipboard text
  bool HasText = false;
  int Width = 0, Height = 0;  // Resized
};

// Turns native events into queued panel events (the window's handler).
class Queue {
 public:
  // Queues what `e` gives; the answer tells the native window whether the
  // event was used (key presses that were not go on to the host).
  bool Translate(const native::Event& e);
  std::optional<Event> Take();
  bool Empty() const { return events_.empty(); }
  size_t Size() const { return events_.size(); }
  void Clear() { events_.clear(); }

  // Key releases are queued too and key events carry the keycode.
  bool physicalKeys = false;
  // Whether the editor uses a key; empty means no key is used.
  std::function<bool(const Event&)> usesKey;
  // Whether the editor uses a wheel step (its Press event); empty means
  // every one is used. An unused one goes on to the host.
  std::function<bool(const Event&)> usesWheel;

 private:
  void push(Event e) { events_.push_back(std::move(e)); }
  std::deque<Event> events_;
};

class Window {
 public:
  // Opens a child of the host's X11 window `parent` with the given size and
  // title. Null when the native window cannot be opened (the reason is not
  // passed on).
  static std::unique_ptr<Window> OpenX11(uintptr_t parent, int32_t width, int32_t height,
                                         std::string_view name);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // The next event; nothing when none is pending now. An event of kind
  // KindNothing means that an X11 event was taken that gave nothing. Once a
  // Resized event is handed out, Draw takes pictures of the new size.
  std::optional<Event> Next();
  // Presents `rgba`, width x height pixels of R, G, B, A bytes with rows of
  // width * 4 bytes. A shorter buffer is ignored, as are X11 errors.
  void Draw(std::span<const uint8_t> rgba);
  // The same where only `rects` (window pixels) changed since the last
  // Draw: only they are sent.
  void DrawRects(std::span<const uint8_t> rgba, std::span<const native::Rect> rects);
  // Resizes the window; false (and nothing recorded) on failure.
  bool Resize(int32_t width, int32_t height);
  void Close();
  // The window still exists on the server (a round trip).
  bool Alive();
  // Grabs the pointer for a drag; true when granted.
  bool Capture();
  void EndCapture();
  void Focus();
  // The keyboard for a text field, and back (native TakeFocus).
  void TakeFocus();
  void ReturnFocus();
  // Which keys the editor uses (see Queue::usesKey).
  void SetKeyUse(std::function<bool(const Event&)> uses) { queue_.usesKey = std::move(uses); }
  // The current X11 state mask (a round trip).
  unsigned Modifiers();
  // The pointer's place in window pixels and the state mask (the same
  // round trip, a few milliseconds at most).
  native::PointerState Pointer() { return native_->Pointer(); }
  // Selects hover and keyboard input as well.
  void WatchInput();
  // Takes what has arrived from the server into the queue (a bounded
  // number of events), handing nothing out: for a caller that cannot take
  // events now but must not leave the connection's descriptor readable.
  void Absorb();
  // Which wheel steps the editor uses (see Queue::usesWheel).
  void SetWheelUse(std::function<bool(const Event&)> uses) { queue_.usesWheel = std::move(uses); }
  // The X connection's descriptor, readable when events arrive; -1 when
  // closed.
  int Descriptor() { return native_->Descriptor(); }

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  native::Window& Native() { return *native_; }

 private:
  Window() = default;
  std::unique_ptr<native::Window> native_;
  Queue queue_;
  int32_t width_ = 0, height_ = 0;
};

}  // namespace tessel::wendlepanel

// The framework's native window on Linux: an X11 child window inside a
// host's window (platform "X11EmbedWindowID") that shows RGBA frames, turns
// the X11 events addressed to it into Event records for a handler, sends
// the key strokes the handler did not use on to the host's windows, and
// speaks XEmbed.
//
// Threads: single-threaded. Every call, and every handler call, runs on the
// thread that makes it (the host's user-interface thread); there are no
// locks. Events reach the handler only inside Pump, which never waits for
// an event. Each window owns its own X connection, opened by Open and
// closed by Close (or the destructor); nothing X-related is process-wide.
// A connection that fails (server gone, request refused) turns every later
// call into a no-op that reports failure; nothing crashes or waits.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "framework/errors/error.h"
#include "framework/ui/native/internal/pixfmt/pixfmt.h"

namespace tessel::native {

struct Size {
  int32_t Width = 0;
  int32_t Height = 0;
};

using InputMask = uint32_t;
inline constexpr InputMask InputHover = 1;
inline constexpr InputMask InputKeyboard = 2;
inline constexpr InputMask InputKeyEquivalents = 4;

enum EventKind : uint8_t {
  EventNone = 0,
  EventExpose = 1,
  EventPointerDown = 2,
  EventPointerUp = 3,
  EventPointerMove = 4,
  EventPointerEnter = 5,
  EventPointerLeave = 6,
  EventWheel = 7,
  EventKeyDown = 8,
  EventKeyUp = 9,
  EventFocusIn = 10,
  EventFocusOut = 11,
  EventCaptureLost = 12,
  EventDestroyed = 13,
  EventClipboard = 14,
  EventBackingChanged = 15,
  EventKeyEquivalent = 16,
  // Someone else (the host) resized the window; Width and Height say to
  // what. The window's own Resize gives none.
  EventResized = 17,
};

enum Button : uint8_t {
  ButtonNone = 0,
  ButtonLeft = 1,
  ButtonMiddle = 2,
  ButtonRight = 3,
  ButtonX1 = 4,
  ButtonX2 = 5,
};

// Bit n is 1 << Button n: 2 left, 4 middle, 8 right.
using ButtonMask = uint8_t;

using Modifiers = uint8_t;
inline constexpr Modifiers ModShift = 1;
inline constexpr Modifiers ModControl = 2;
inline constexpr Modifiers ModAlt = 4;
inline constexpr Modifiers ModMeta = 8;
inline constexpr Modifiers ModCapsLock = 16;

enum Key : uint8_t {
  KeyNone = 0,
  KeyLeft = 1,
  KeyRight = 2,
  KeyUp = 3,
  KeyDown = 4,
  KeyHome = 5,
  KeyEnd = 6,
  KeyPageUp = 7,
  KeyPageDown = 8,
  KeyTab = 9,
  KeyBackTab = 10,
  KeyEnter = 11,
  KeyEscape = 12,
  KeyBackspace = 13,
  KeyDelete = 14,
  KeyInsert = 15,
  KeySpace = 16,
  KeyF1 = 17,
  KeyF12 = 28,
};

class x11Window;

// One translated event.
struct Event {
  EventKind Kind = EventNone;
  double X = 0, Y = 0;  // window pixels (pointer, wheel and crossing events)
  native::Button Button = ButtonNone;
  ButtonMask Buttons = 0;
  Modifiers Mods = 0;
  int64_t Clicks = 0;  // 1 on every press and release
  double WheelX = 0, WheelY = 0;
  bool Precise = false;
  native::Key Key = KeyNone;
  int32_t Rune = 0;
  bool Repeat = false;
  uint32_t RawButton = 0;  // X11 button number
  uint32_t RawKey = 0;     // X11 keysym
  uint32_t RawState = 0;   // X11 key-and-button state mask
  std::string Text;
  bool Ok = false;
  int32_t Width = 0, Height = 0;  // EventResized

  uint32_t X11Keycode() const { return x11Keycode_; }

 private:
  friend class x11Window;
  uint32_t x11Keycode_ = 0;
};

class Window;

// Called inside Pump for each event; true when the event was used (this
// matters for key presses: unused ones go to the host). It may Close the
// window but must not destroy it.
using Handler = std::function<bool(Window&, const Event&)>;

struct Options {
  native::Size Size;
  std::string Title;
  InputMask Input = 0;
  native::Handler Handler;
  bool X11Passive = false;  // not supported: Open refuses it
};

using Image = pixfmt::RGBA;

struct Rect {
  int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
};

// Where the pointer is over the window, and the X11 state mask.
struct PointerState {
  bool Known = false;  // false: the server did not answer (in time)
  int X = 0, Y = 0;
  uint32_t State = 0;
};

// The platform object behind a Window.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual bool alive() = 0;
  virtual bool capture() = 0;
  virtual void close() = 0;
  // The descriptor of the server connection, -1 when none.
  virtual int descriptor() = 0;
  virtual void focus() = 0;
  // Keyboard focus for a while (a text field): asked of the embedder where
  // there is one, else taken; returnFocus gives a taken focus back.
  virtual void takeFocus() { focus(); }
  virtual void returnFocus() {}
  // The pointer's place and the X11 state mask.
  virtual PointerState pointer() = 0;
  virtual Error present(const Image& image, std::span<const Rect> rects) = 0;
  virtual int pump(int limit) = 0;
  virtual void releaseCapture() = 0;
  virtual Error resize(Size size) = 0;
  virtual void setInput(InputMask mask) = 0;
};

// "native: unsupported"
const Error& ErrUnsupported();
// "native: parent window is gone"
const Error& ErrParentGone();
// "native: window closed"
const Error& ErrClosed();

class Window {
 public:
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Resizes the window; ErrClosed after Close.
  Error Resize(Size size);
  // Destroys the X window and closes the connection. Final; later calls
  // are no-ops or report ErrClosed.
  void Close();
  bool Closed() const { return closed_; }
  // The window exists on the server (a round trip).
  bool Alive();
  // Grabs the pointer; true when the server granted it.
  bool Capture();
  void ReleaseCapture();
  // Asks the XEmbed embedder for keyboard focus; without one, nothing (the
  // window never takes the focus itself).
  void Focus();
  // The keyboard while a text field is open: asked of the XEmbed embedder
  // where there is one, else taken from whoever had it (a round trip);
  // ReturnFocus gives a taken focus back to that window.
  void TakeFocus();
  void ReturnFocus();
  // The current X11 state mask (a round trip of a few milliseconds at
  // most); 0 when closed.
  uint32_t RawModifiers();
  // The pointer's place and state (the same round trip).
  PointerState Pointer();
  // Shows `image` (of the window's size, or scaled to it); `rect` is the
  // part that changed: only it is converted and sent, once a whole picture
  // of the window's size has been.
  Error PresentRect(const Image& image, Rect rect);
  // The same for several changed parts.
  Error PresentRects(const Image& image, std::span<const Rect> rects);
  // Hands up to `limit` pending events to the handler; the number of items
  // taken from the connection. Never waits for events.
  int Pump(int limit);
  // The connection's descriptor, readable when events arrive (for a host's
  // run loop to watch); -1 when closed.
  int Descriptor();
  void SetInput(InputMask mask);

  Backend* backend() const { return backend_.get(); }

 private:
  friend Result<std::unique_ptr<Window>> Open(std::string_view, uintptr_t, Options);
  friend class x11Window;
  Window() = default;

  std::unique_ptr<Backend> backend_;
  Handler handler_;
  Window* owner_ = nullptr;  // pop-ups only; none in this system
  bool closed_ = false;
};

// Opens a child of the X11 window `parent` (platform "X11EmbedWindowID"),
// on the display named by the environment.
Result<std::unique_ptr<Window>> Open(std::string_view platform, uintptr_t parent, Options options);

}  // namespace tessel::native

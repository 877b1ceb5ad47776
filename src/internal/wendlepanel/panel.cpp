/*
 * Turns a native window's event callback into a queue that the caller empties one event at a time.
 * The handler set in OpenX11 passes native events to Queue::Translate, which queues none, one or
 * two events and answers whether the event was used. Window::Next pumps the native window only
 * when the queue is empty. The window's recorded size follows the resize events handed out and
 * decides how many pixel bytes the drawing calls require.
 */
#include "internal/wendlepanel/panel.h"

#include <cmath>

#include "framework/format/utf8.h"

namespace tessel::wendlepanel {
namespace {

// Native coordinates truncated toward zero, kept in int range.
int Coord(double v) {
  // NaN is the only value unequal to itself. It and out-of-range values are handled first because
  // converting them to int is undefined behaviour.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

Event Pointer(int kind, const native::Event& e, int button) {
  Event p;
  p.Kind = kind;
  p.X = Coord(e.X);
  p.Y = Coord(e.Y);
  p.Button = button;
  p.Modifiers = e.RawState;
  return p;
}

}  // namespace

bool Queue::Translate(const native::Event& e) {
  switch (e.Kind) {
    case native::EventExpose:
      push(Event{Expose});
      return true;
    case native::EventPointerDown:
      push(Pointer(Press, e, static_cast<int>(e.RawButton)));
      return true;
    case native::EventPointerUp:
      push(Pointer(Release, e, static_cast<int>(e.RawButton)));
      return true;
    case native::EventPointerMove:
      push(Pointer(Motion, e, 0));
      return true;
    case native::EventPointerEnter:
      push(Pointer(Enter, e, 0));
      return true;
    case native::EventPointerLeave:
      push(Pointer(Leave, e, 0));
      return true;
    case native::EventWheel: {
      const Event press = Pointer(Press, e, static_cast<int>(e.RawButton));
      // A wheel step becomes a press and a release of the same button. The hook is asked before
      // either is queued, and without a hook the step counts as used.
      const bool used = usesWheel ? usesWheel(press) : true;
      push(press);
      push(Pointer(Release, e, static_cast<int>(e.RawButton)));
      return used;
    }
    case native::EventKeyDown:
    case native::EventKeyUp: {
      const bool down = e.Kind == native::EventKeyDown;
      // Releases are dropped unless physical keys are wanted.
      if (!down && !physicalKeys) return false;
      Event k;
      k.Kind = down ? KeyDown : KeyUp;
      k.Key = e.RawKey;
      k.Modifiers = e.RawState;
      if (physicalKeys) k.Keycode = e.X11Keycode();
      if (e.Rune > 0) {
        format::AppendRune(k.Text, static_cast<char32_t>(e.Rune));
        k.HasText = true;
      }
      // Asked before the push, which moves the event's text away.
      const bool used = usesKey ? usesKey(k) : false;
      push(std::move(k));
      return used;
    }
    case native::EventFocusIn:
      push(Event{FocusIn});
      return true;
    case native::EventFocusOut:
      push(Event{Blur});
      return true;
    case native::EventDestroyed:
      push(Event{Destroy});
      return true;
    case native::EventCaptureLost:
      push(Event{CaptureLost});
      return true;
    case native::EventResized: {
      Event r;
      r.Kind = Resized;
      r.Width = e.Width;
      r.Height = e.Height;
      push(r);
      return true;
    }
    case native::EventClipboard: {
      Event c;
      c.Kind = Clipboard;
      c.Text = e.Text;
      // Lets the receiver tell a failed request from a clipboard holding empty text.
      c.HasText = e.Ok;
      push(std::move(c));
      return true;
    }
    default:
      return false;
  }
}

std::optional<Event> Queue::Take() {
  if (events_.empty()) return std::nullopt;
  Event e = std::move(events_.front());
  events_.pop_front();
  return e;
}

std::unique_ptr<Window> Window::OpenX11(uintptr_t parent, int32_t width, int32_t height,
                                        std::string_view name) {
  std::unique_ptr<Window> w(new Window);
  w->width_ = width;
  w->height_ = height;
  native::Options o;
  o.Size = {width, height};
  o.Title = std::string(name);
  o.Input = 0;
  // The queue lives inside the heap-allocated Window, so this pointer stays valid when the
  // unique_ptr is moved.
  Queue* q = &w->queue_;
  o.Handler = [q](native::Window&, const native::Event& e) { return q->Translate(e); };
  auto n = native::Open("X11EmbedWindowID", parent, std::move(o));
  // Destroying `w` here runs Close() with no native window, which is why Close() checks for null.
  if (!n) return nullptr;
  w->native_ = std::move(*n);
  return w;
}

Window::~Window() { Close(); }

std::optional<Event> Window::Next() {
  if (queue_.Empty()) {
    // Events already queued are still handed out after the window has closed; only then does the
    // sequence end.
    if (native_->Closed() || native_->Pump(1) == 0) return std::nullopt;
    // Something was pumped but queued nothing, such as an ignored key release. KindNothing keeps
    // that apart from the end.
    if (queue_.Empty()) return Event{KindNothing};
  }
  std::optional<Event> e = queue_.Take();
  // The size changes when the event is taken, not when it arrives, so drawing calls keep expecting
  // the size the caller last saw.
  if (e && e->Kind == Resized) {
    width_ = e->Width;
    height_ = e->Height;
  }
  return e;
}

void Window::Draw(std::span<const uint8_t> rgba) {
  if (width_ <= 0 || height_ <= 0) return;
  // Widened before multiplying so the product cannot overflow 32 bits. 800 x 600 needs 1,920,000
  // bytes; a longer buffer is cut to that.
  const size_t need = static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4;
  if (rgba.size() < need || native_->Closed()) return;
  const native::Image img{rgba.first(need), width_ * 4, width_, height_};
  (void)native_->PresentRect(img, native::Rect{0, 0, width_, height_});
}

void Window::DrawRects(std::span<const uint8_t> rgba, std::span<const native::Rect> rects) {
  if (width_ <= 0 || height_ <= 0) return;
  // The buffer must hold the whole frame even when the rectangles cover little of it.
  const size_t need = static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4;
  if (rgba.size() < need || native_->Closed()) return;
  const native::Image img{rgba.first(need), width_ * 4, width_, height_};
  (void)native_->PresentRects(img, rects);
}

bool Window::Resize(int32_t width, int32_t height) {
  // A true result is an error; the recorded size then stays as it was.
  if (native_->Resize({width, height})) return false;
  width_ = width;
  height_ = height;
  return true;
}

void Window::Close() {
  // No menus are ever open here; the native window goes, with its queue.
  if (!native_) return;
  // Closed before clearing, so events queued during the close are dropped too. native_ stays set,
  // so Next() can still ask it whether it is closed.
  native_->Close();
  queue_.Clear();
}

bool Window::Alive() { return native_->Alive(); }

bool Window::Capture() { return native_->Capture(); }

void Window::EndCapture() { native_->ReleaseCapture(); }

void Window::Focus() { native_->Focus(); }

void Window::TakeFocus() { native_->TakeFocus(); }

void Window::ReturnFocus() { native_->ReturnFocus(); }

unsigned Window::Modifiers() { return native_->RawModifiers(); }

void Window::Absorb() {
  constexpr size_t kMostQueued = 4096;
  // A batch short of 64 means nothing more is waiting. The limit is tested between batches, so the
  // queue can end somewhat above 4096.
  while (!native_->Closed() && queue_.Size() < kMostQueued && native_->Pump(64) == 64) {
  }
}

void Window::WatchInput() { native_->SetInput(native::InputHover | native::InputKeyboard); }

}  // namespace tessel::wendlepanel

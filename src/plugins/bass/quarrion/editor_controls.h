// The editor's behaviour while attached: the timer tick that drains the
// panel window's events, the pointer logic (drag, Shift for fine, Control +
// right click to reset, wheel), the parameter edits it sends to the host,
// the values the dials show, and the redraw when anything shown changed.
//
// Everything here runs on the host's user-interface thread. Control values
// and the editor-write counters are shared with the audio thread and read
// with atomic loads only. Every host call may remove the editor (or remove
// and attach it again); after each one the logic compares the attachment it
// started with and stops when that changed.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "framework/errors/error.h"
#include "framework/plugin/editor.h"
#include "framework/plugin/editor_parameters.h"
#include "internal/wendlepanel/panel.h"
#include "plugins/bass/quarrion/editor_art.h"
#include "plugins/bass/quarrion/editor_scale.h"
#include "plugins/bass/quarrion/editor_text_field.h"
#include "plugins/bass/quarrion/processor.h"

namespace quarrion::bass {

// --- the panel window, as far as the dials need it ---

using bassPanelEvent = tessel::wendlepanel::Event;

inline constexpr unsigned bassShiftMask = 1;
inline constexpr unsigned bassControlMask = 4;
inline constexpr unsigned bassButton1Mask = 256;

// The operations of the panel window the dials use, so that the dial logic
// can also run against a stand-in window.
class bassPanelWindow {
 public:
  virtual ~bassPanelWindow() = default;
  // The next queued event; nothing when none is pending.
  virtual std::optional<bassPanelEvent> Next() = 0;
  // Presents an RGBA picture of the window's size.
  virtual void Draw(std::span<const std::uint8_t> rgba) = 0;
  // The same where only `rects` changed since the last picture.
  virtual void DrawRects(std::span<const std::uint8_t> rgba,
                         std::span<const tessel::native::Rect> rects) = 0;
  virtual bool Capture() = 0;
  virtual void EndCapture() = 0;
  // The pointer's place and the X11 state (a server round trip).
  virtual tessel::native::PointerState Pointer() = 0;
  // Queues what has arrived from the server without handing anything out.
  virtual void Absorb() {}
  // The keyboard while a text field is open, and back.
  virtual void TakeFocus() {}
  virtual void ReturnFocus() {}
};

// The real panel window behind that interface.
class bassX11Panel final : public bassPanelWindow {
 public:
  explicit bassX11Panel(tessel::wendlepanel::Window& window) : window_(window) {}
  std::optional<bassPanelEvent> Next() override { return window_.Next(); }
  void Draw(std::span<const std::uint8_t> rgba) override { window_.Draw(rgba); }
  void DrawRects(std::span<const std::uint8_t> rgba,
                 std::span<const tessel::native::Rect> rects) override {
    window_.DrawRects(rgba, rects);
  }
  bool Capture() override { return window_.Capture(); }
  void EndCapture() override { window_.EndCapture(); }
  tessel::native::PointerState Pointer() override { return window_.Pointer(); }
  void Absorb() override { window_.Absorb(); }
  void TakeFocus() override { window_.TakeFocus(); }
  void ReturnFocus() override { window_.ReturnFocus(); }

 private:
  tessel::wendlepanel::Window& window_;
};

// The host calls of the dials: edit gestures, and the host's own menu for
// a parameter (none unless a host offers one).
class bassEditCalls {
 public:
  virtual ~bassEditCalls() = default;
  virtual tessel::Error BeginEdit(std::uint32_t id) = 0;
  virtual tessel::Error PerformEdit(std::uint32_t id, double normalized) = 0;
  virtual tessel::Error EndEdit(std::uint32_t id) = 0;
  // (x, y) in window pixels.
  virtual tessel::Error ShowHostMenu(std::uint32_t, std::int32_t, std::int32_t) {
    return tessel::ErrNotImplemented();
  }
};

// The host calls of the framework's editor context.
class bassContextEdits final : public bassEditCalls {
 public:
  explicit bassContextEdits(const tessel::plugin::EditorContext& context) : context_(context) {}
  tessel::Error BeginEdit(std::uint32_t id) override { return context_.Parameters.BeginEdit(id); }
  tessel::Error PerformEdit(std::uint32_t id, double n) override {
    return context_.Parameters.PerformEdit(id, n);
  }
  tessel::Error EndEdit(std::uint32_t id) override { return context_.Parameters.EndEdit(id); }
  tessel::Error ShowHostMenu(std::uint32_t id, std::int32_t x, std::int32_t y) override {
    return context_.ShowHostMenu(id, x, y);
  }

 private:
  const tessel::plugin::EditorContext& context_;
};

// --- the dial logic ---

enum bassPointerCode : int {
  bassLeftDown = 0,
  bassRightDown = 1,
  bassMove = 2,
  bassLeftUp = 3,
  bassCancel = 4,
  bassWheel = 5,
};

// A dial value the control cannot hold (Frequency below 20 Hz, Threshold
// outside -60 .. +1 dB), kept while the control still holds what this
// editor sent for it.
struct bassLocalDial {
  double plain = 0;
  double normalized = 0;
  std::uint64_t revision = 0;  // editorWrites[id] right after the edit
  bool active = false;
};

// The new plain value of a dial moved by `steps` (design pixels of drag, or
// wheel steps scaled): travel, not value, moves linearly; 200 pixels sweep
// the whole travel, ten times as many with `fine`.
double move(const bassDial& dial, bool fine, double current, double steps);

struct bassPoint {
  int X = -1, Y = -1;
};

class bassDialControls {
 public:
  bassDialControls(processor& p, bassEditCalls& edits) : p_(p), edits_(edits) {}

  // Attaching and removing (the lifecycle's part). Attach starts a new
  // attachment: hover unknown, a paint pending, no local dial records, no
  // picture yet. Detach ends it: no window, no capture, no picture, the
  // drag dropped and an open gesture ended.
  void attach(bassPanelWindow* window, const bassCaptionFonts* fonts);
  void detach();
  // Called for a Destroy event: the lifecycle's Remove, which must call
  // detach().
  std::function<void()> onDestroy;
  // Called for a Resized event (the host sized the window itself) with the
  // window's new size; without it, only `size` follows.
  std::function<void(tessel::plugin::EditorSize)> onResized;

  bassPanelWindow* window() const { return window_; }
  // Identifies the current attachment; a timer keeps the one it started in.
  std::uint64_t attachment() const { return attachment_; }

  tessel::plugin::EditorSize size{editorWidth, editorHeight};

  // The timer callable of one attachment (host UI thread, from the run-loop
  // timer while attached): up to 128 events, then refresh.
  void tick(std::uint64_t startedFor);
  void x11Pointer(const bassPanelEvent& event);
  bool pointer(int code, bool fine, bool control, double x, double y, double distance);
  // The dial under the window pixel (x, y), or -1.
  int dialAt(double x, double y) const;
  // The third-row element under the window pixel (x, y), or -1 (only
  // elements whose parameter exists).
  int elementAt(double x, double y) const;
  // Whether a wheel step at the window pixel (x, y) is the editor's.
  bool takesWheel(double x, double y) const;
  // The dial IDs are the controls' IDs 0 to 9 and the parameter IDs of the
  // third row's dials (bassOutputParam, bassHarmonicsParam).
  double plain(int id);
  void perform(int id, double value);
  // One edit of parameter `id` to a normalized value (the default, a list
  // entry), within the open gesture or a new one.
  void performNormalized(int id, double normalized);
  // Sends `normalized` for `id`, opening its gesture first when another (or
  // none) is open. False when the host refused, or when a host callback
  // detached or re-attached the editor meanwhile.
  bool sendEdit(int id, double normalized);
  void finish();
  void endCapture();
  void refresh();

  // Host UI thread, attached or not (detached they do nothing). Keys are
  // the editor's only while a text field is open; the host keeps the rest.
  bool OnWheel(float distance);
  void OnFocus(bool focused);
  bool OnKey(tessel::plugin::EditorKey key, bool down);

  // Typed values. A double-click on a dial or its caption opens the field
  // with the caption's text; Return applies it through the control's parser
  // as one gesture, Escape or a click elsewhere closes it.
  void openField(int id);
  void closeField();
  void commitField();
  // A key for the field (keysym and its character); true when used.
  bool fieldKey(std::uint64_t keysym, std::string_view typed);
  bassTextField field;
  // The last left press, for double-clicks: what it hit, where (design
  // pixels) and when. A press that became a drag starts none.
  int lastPressTarget = -1;
  double lastPressX = 0, lastPressY = 0;
  std::chrono::steady_clock::time_point lastPressAt{};
  // Two presses this close in time and place are a double-click.
  std::chrono::milliseconds doubleClick{400};
  static constexpr double kDoubleClickSlop = 4;

  // Exposed state.
  int dragID = -1;
  int editID = -1;
  double lastY = 0;
  bool inCallback = false;
  std::array<bassLocalDial, editorDialCount> localDials{};
  bassEditorFrame frame;
  bassPoint hover;
  bool captured = false;
  bool needsPaint = false;
  bool ticking = false;
  // The composed picture at the window's size; it has none when detached.
  bassComposer composer;
  // The parameters of the third row's elements and meters in this
  // attachment (null where the processor has none).
  std::array<tessel::param::Parameter*, bassElementCount> elementParams{};
  std::array<tessel::param::Parameter*, bassMeterCount> meterParams{};
  // Until when each level meter shows its clip mark, and the processor's
  // count of overs last seen.
  std::array<std::chrono::steady_clock::time_point, 2> clipUntil{};
  std::array<std::uint64_t, 2> oversSeen{};

 private:
  bool unchanged(std::uint64_t a) const { return attachment_ == a && window_ != nullptr; }
  tessel::param::Parameter* paramOf(int id) const;
  const bassDial* dialOf(int id) const;
  bassElementsFrame elementsSnapshot();
  // A left click (or wheel step) on element `i` at design x; true when it
  // changed anything.
  bool elementClick(int i, double x, bool toDefault, double wheel);
  // Where the processor offers no program selector (LV2, whose hosts keep
  // programs as presets), the chooser applies a program's values control by
  // control, and shows the program the controls hold (bassCustomProgram for
  // none).
  int heldProgram() const;
  bool programClick(double x, bool toDefault, double wheel);
  bool elementPresent(int i) const {
    return elementParams[i] != nullptr || i == bassProgramElement;
  }
  // The dial whose value caption is under the window pixel (x, y), or -1.
  int captionAt(double x, double y) const;

  processor& p_;
  bassEditCalls& edits_;
  bassPanelWindow* window_ = nullptr;
  const bassCaptionFonts* fonts_ = nullptr;
  std::uint64_t attachment_ = 0;
};

}  // namespace quarrion::bass

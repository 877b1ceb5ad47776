// The contract between a plug-in's editor and the format that hosts it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include "framework/errors/error.h"
#include "framework/plugin/editor_parameters.h"

namespace tessel::plugin {

// The kind of native window an editor embeds in, as a text.
using EditorPlatform = std::string_view;
// An X11 window: the parent handed to Attach is the window's ID.
inline constexpr EditorPlatform kEditorPlatformX11 = "X11EmbedWindowID";

struct EditorSize {
  int32_t Width = 0;
  int32_t Height = 0;
};

// Modifier keys held with a key (EditorKey::Modifiers).
inline constexpr int16_t kEditorModShift = 1 << 0;
inline constexpr int16_t kEditorModAlternate = 1 << 1;
inline constexpr int16_t kEditorModCommand = 1 << 2;
inline constexpr int16_t kEditorModControl = 1 << 3;

struct EditorKey {
  uint16_t Character = 0;  // UTF-16 code unit or 0
  int16_t Code = 0;        // virtual key code of a key without a character, else 0
  int16_t Modifiers = 0;   // kEditorMod bits
};

// Stops a started timer; calling it again does nothing.
using StopTimer = std::function<void()>;

// What the hosting format offers an editor. The format fills the callbacks;
// an empty one makes its operation fail with ErrNotImplemented.
struct EditorContext {
  EditorParameters Parameters;
  std::function<Error(EditorSize)> resize;
  std::function<Result<StopTimer>(std::chrono::nanoseconds, std::function<void()>)> startTimer;
  std::function<Error()> markDirty;
  std::function<Error(uint32_t id, int32_t x, int32_t y)> hostMenu;
  std::function<Result<StopTimer>(int, std::function<void()>)> watchDescriptor;

  Error RequestResize(EditorSize size) const;
  Result<StopTimer> StartTimer(std::chrono::nanoseconds interval, std::function<void()> tick) const;
  // Runs `ready` on the host's UI thread whenever `fd` is readable (the
  // host's run loop watches it), until the answer is called.
  Result<StopTimer> WatchDescriptor(int fd, std::function<void()> ready) const;
  Error MarkDirty() const;
  // Shows the host's own menu for parameter `id` (its automation and MIDI
  // learn entries) at (x, y) in the editor window's pixels, and returns once
  // the host is done with it; ErrNotImplemented when the host has none.
  Error ShowHostMenu(uint32_t id, int32_t x, int32_t y) const;
};

// A plug-in editor (host UI thread).
class EditorView {
 public:
  virtual ~EditorView() = default;
  virtual bool SupportsPlatform(EditorPlatform platform) = 0;
  virtual Error Attach(EditorPlatform platform, uintptr_t parent) = 0;
  virtual EditorSize InitialSize() = 0;
  virtual Error Resize(EditorSize size) = 0;
  virtual void Remove() = 0;
};

// Optional: keys, wheel and focus.
class EditorInput {
 public:
  virtual ~EditorInput() = default;
  virtual bool OnKey(EditorKey key, bool down) = 0;
  virtual bool OnWheel(float distance) = 0;
  virtual void OnFocus(bool focused) = 0;
};

// Optional: the host may resize the view within constraints.
class ResizableEditor {
 public:
  virtual ~ResizableEditor() = default;
  virtual EditorSize ConstrainSize(EditorSize size) = 0;
};

// Optional: follows the host's content scale factor.
class ScalableEditor {
 public:
  virtual ~ScalableEditor() = default;
  virtual Error SetScaleFactor(float factor) = 0;
};

}  // namespace tessel::plugin

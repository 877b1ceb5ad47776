// The contract between the view bridge and a plug-in editor.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include "framework/errors/error.h"
#include "framework/plugin/editor_parameters.h"

namespace tessel::plugin {

// A VST 3 platform type string, for example "X11EmbedWindowID".
using EditorPlatform = std::string_view;

struct EditorSize {
  int32_t Width = 0;
  int32_t Height = 0;
};

struct EditorKey {
  uint16_t Character = 0;  // UTF-16 code unit or 0
  int16_t Code = 0;        // VST 3 virtual key code
  int16_t Modifiers = 0;   // VST 3 key modifier bits
};

// Stops a started timer; calling it again does nothing.
using StopTimer = std::function<void()>;

// What the bridge offers an editor. The callbacks are filled by the bridge;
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

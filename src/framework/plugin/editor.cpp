/*
 * Forwards each editor request to the callback the hosting format stored in the context, and
 * answers ErrNotImplemented itself when that callback is empty, since calling an empty
 * std::function would throw std::bad_function_call.
 */
#include "framework/plugin/editor.h"

#include <utility>

namespace tessel::plugin {

Error EditorContext::RequestResize(EditorSize size) const {
  if (!resize) return ErrNotImplemented();
  return resize(size);
}

Result<StopTimer> EditorContext::StartTimer(std::chrono::nanoseconds interval,
                                            std::function<void()> tick) const {
  // Fail wraps the error because the answer is a Result; interval reaches the callback unchecked.
  if (!startTimer) return Fail(ErrNotImplemented());
  return startTimer(interval, std::move(tick));
}

Result<StopTimer> EditorContext::WatchDescriptor(int fd, std::function<void()> ready) const {
  if (!watchDescriptor) return Fail(ErrNotImplemented());
  return watchDescriptor(fd, std::move(ready));
}

Error EditorContext::MarkDirty() const {
  if (!markDirty) return ErrNotImplemented();
  return markDirty();
}

Error EditorContext::ShowHostMenu(uint32_t id, int32_t x, int32_t y) const {
  if (!hostMenu) return ErrNotImplemented();
  return hostMenu(id, x, y);
}

}  // namespace tessel::plugin

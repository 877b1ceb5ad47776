/*
 * Keeps one counted reference to the host's handler in a slot guarded by a shared mutex. Setting
 * swaps the slot under the exclusive lock, while readers take a reference of their own under the
 * shared one. Destruction clears the slot.
 */
#include "framework/vst3/wrapper.h"

#include <mutex>
#include <utility>

#include "framework/plugin/host_call_observer.h"
#include "vst3/controller.h"

namespace tessel::plugin {

namespace {
void addRef(vst3::IComponentHandler* h) {
  if (h != nullptr && h->vtbl != nullptr && h->vtbl->addRef != nullptr) h->vtbl->addRef(h);
}
void release(vst3::IComponentHandler* h) {
  if (h != nullptr && h->vtbl != nullptr && h->vtbl->release != nullptr) h->vtbl->release(h);
}
}  // namespace

componentWrapper::componentWrapper(std::unique_ptr<Component> component)
    : component_(std::move(component)), impl_(dynamic_cast<componentImpl*>(component_.get())) {}

componentWrapper::~componentWrapper() { releaseComponentHandler(); }

void componentWrapper::setComponentHandler(vst3::IComponentHandler* h) {
  // Counted before the old one is released, so setting the same handler again cannot drop its last
  // reference.
  addRef(h);
  vst3::IComponentHandler* previous;
  {
    std::unique_lock lock(handlerMu_);
    previous = std::exchange(componentHandler_, h);
  }
  release(previous);
}

void componentWrapper::releaseComponentHandler() { setComponentHandler(nullptr); }

vst3::IComponentHandler* componentWrapper::retainComponentHandler() const {
  std::shared_lock lock(handlerMu_);
  // Counted under the lock, so a concurrent setter cannot release the handler between reading and
  // counting it.
  addRef(componentHandler_);
  return componentHandler_;
}

void componentWrapper::traceHostCall(std::string_view method, int64_t arg0) const {
  if (impl_ != nullptr) plugin::traceHostCall(impl_->hostCallObserver(), method, arg0);
}

}  // namespace tessel::plugin

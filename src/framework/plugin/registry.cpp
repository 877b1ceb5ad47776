#include "framework/plugin/registry.h"

#include <utility>

namespace tessel::plugin {

namespace {
constinit HandleTable<componentWrapper> components;
}  // namespace

Handle registerComponent(std::shared_ptr<componentWrapper> wrapper) {
  componentWrapper* w = wrapper.get();
  // The id is set before the slot is published, so a reader never sees a
  // registered wrapper without its handle.
  return components.Register(std::move(wrapper), [w](Handle h) {
    if (w != nullptr) w->id = h;
  });
}

std::shared_ptr<componentWrapper> unregisterComponent(Handle handle) {
  return components.Unregister(handle);
}

std::shared_ptr<componentWrapper> lookupComponent(Handle handle) {
  return components.Lookup(handle);
}

}  // namespace tessel::plugin

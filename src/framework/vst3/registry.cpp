#include "framework/vst3/registry.h"

#include <utility>

namespace tessel::plugin {

namespace {
// Never destroyed (see ProcessTable). Instances still registered at exit
// were never released by their host; they are left as they are, since
// destroying them would release host objects that may be gone already.
constinit ProcessTable<componentWrapper> components;

HandleTable<componentWrapper>& table() { return components.table; }
}  // namespace

Handle registerComponent(std::shared_ptr<componentWrapper> wrapper) {
  componentWrapper* w = wrapper.get();
  // The id is set before the slot is published, so a reader never sees a
  // registered wrapper without its handle.
  return table().Register(std::move(wrapper), [w](Handle h) {
    if (w != nullptr) w->id = h;
  });
}

std::shared_ptr<componentWrapper> unregisterComponent(Handle handle) {
  return table().Unregister(handle);
}

std::shared_ptr<componentWrapper> lookupComponent(Handle handle) { return table().Lookup(handle); }

}  // namespace tessel::plugin

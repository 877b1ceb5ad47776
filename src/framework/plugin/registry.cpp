#include "framework/plugin/registry.h"

#include <utility>

namespace tessel::plugin {

namespace {
// Goes away when the module is unloaded (or the process exits). Instances
// still registered then were never released by their host; destroying them
// would release host objects that may be gone already, so they are
// abandoned instead.
struct componentRegistry {
  HandleTable<componentWrapper> table;
  ~componentRegistry() {
    for (std::shared_ptr<componentWrapper>& w : table.TakeAll()) {
      new std::shared_ptr<componentWrapper>(std::move(w));  // deliberately never freed
    }
  }
};
constinit componentRegistry components;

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

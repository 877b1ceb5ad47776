// The process-wide instance registry: handle -> componentWrapper.
#pragma once

#include <memory>

#include "framework/vst3/handle_table.h"
#include "framework/vst3/wrapper.h"

namespace tessel::plugin {

// Registers the wrapper under a fresh handle, which is also stored in
// wrapper->id. Host main thread (instance creation).
Handle registerComponent(std::shared_ptr<componentWrapper> wrapper);
// Clears the handle's slot; returns what it held (null: nothing).
std::shared_ptr<componentWrapper> unregisterComponent(Handle handle);
// The instance under the handle, or null. Any thread, lock-free.
std::shared_ptr<componentWrapper> lookupComponent(Handle handle);

}  // namespace tessel::plugin

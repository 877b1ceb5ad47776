// The module's exported entry points and its load-time registration. These
// six functions are the only symbols the shared object exports (see
// exports.map); everything else is hidden.
#include "bridge/bridge.h"
#include "plugins/bass/quarrion/product.h"

namespace {

// Runs while the loader initialises the module, before dlopen returns, so
// the entry points are served only once the class is registered.
[[gnu::constructor]] void registerProduct() { quarrion::bass::product().MustRegister(); }

}  // namespace

extern "C" {

[[gnu::visibility("default")]] vst3::IPluginFactory* tesselGetPluginFactory() {
  return tessel::bridge::getPluginFactory();
}

[[gnu::visibility("default")]] int32_t tesselModuleEntry() { return tessel::bridge::moduleEntry(); }

[[gnu::visibility("default")]] int32_t tesselModuleExit() { return tessel::bridge::moduleExit(); }

[[gnu::visibility("default")]] vst3::IPluginFactory* GetPluginFactory() {
  return tesselGetPluginFactory();
}

[[gnu::visibility("default")]] bool ModuleEntry(void*) { return tesselModuleEntry() != 0; }

[[gnu::visibility("default")]] bool ModuleExit() { return tesselModuleExit() != 0; }

}  // extern "C"

// The six entry points a module exports: the host's three and their
// "tessel" twins. Include this header in exactly one source file of each
// module, since it defines them. Everything else in a module stays hidden
// (hidden visibility, and the shipped module's version script).
#pragma once

#include <cstdint>

#include "bridge/bridge.h"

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

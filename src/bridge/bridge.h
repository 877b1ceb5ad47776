// The module's entry glue and its one factory object.
#pragma once

#include <cstdint>

#include "vst3/factory.h"

namespace tessel::bridge {

// The live factory with one more reference, or a new one (count 1); null
// if it cannot be allocated. Expected from one host thread at a time.
vst3::IPluginFactory* getPluginFactory();
// Set and clear the module flag; both answer 1.
int32_t moduleEntry();
int32_t moduleExit();
// Whether ModuleEntry has run (and ModuleExit not since); nothing depends
// on it.
bool moduleInitialized();

}  // namespace tessel::bridge

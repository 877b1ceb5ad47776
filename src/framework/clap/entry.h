// The CLAP function tables: the module entry, the plug-in factory, the
// plug-in record and the extension tables. Each entry recovers its object,
// checks its arguments and forwards to Instance or Gui; no exception leaves
// them.
#pragma once

#include "clap/core.h"

namespace tessel::clap {

// What the module's clap_entry holds.
bool EntryInit(const char* pluginPath);
void EntryDeinit();
const void* EntryGetFactory(const char* factoryID);

}  // namespace tessel::clap

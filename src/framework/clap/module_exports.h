// The one symbol a CLAP module exports, the data object clap_entry. Include
// this header in exactly one source file of the module, since it defines
// it; everything else stays hidden (hidden visibility and the module's
// version script).
#pragma once

#include "framework/clap/entry.h"

extern "C" {

[[gnu::visibility("default")]] extern const clap::plugin_entry clap_entry;
const clap::plugin_entry clap_entry = {clap::kVersion, tessel::clap::EntryInit,
                                       tessel::clap::EntryDeinit, tessel::clap::EntryGetFactory};

}  // extern "C"

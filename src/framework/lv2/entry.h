// The LV2 function tables: each entry recovers its object, checks its
// arguments and forwards to Instance or UI; no exception leaves them.
#pragma once

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <cstdint>
#include <vector>

#include "framework/lv2/served.h"

namespace tessel::lv2 {

// Replaces the served classes (Serve calls it at load).
void serveClasses(std::vector<ServedClass> classes);

// The descriptor of served class `index`, or null past the end.
const LV2_Descriptor* Descriptor(uint32_t index);
// The UI descriptor of served class `index` (every class's processor that
// provides an editor has one), or null past the end.
const LV2UI_Descriptor* UIDescriptor(uint32_t index);

}  // namespace tessel::lv2

// The two entry points an LV2 module exports. Include this header in exactly
// one source file of the module, since it defines them; everything else
// stays hidden (hidden visibility and the module's version script).
#pragma once

#include "framework/lv2/entry.h"

extern "C" {

[[gnu::visibility("default")]] const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return tessel::lv2::Descriptor(index);
}

[[gnu::visibility("default")]] const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
  return tessel::lv2::UIDescriptor(index);
}

}  // extern "C"

// Finds the loaded object that holds a code address and its unwind table,
// with dl_iterate_phdr, which every glibc has.
#pragma once

#include <dlfcn.h>

namespace tessel::runtime {

// Fills *result as glibc's _dl_find_object does and returns 0, or returns -1
// when no loaded object maps `address`. dlfo_map_start and dlfo_map_end span
// the object's loaded segments, dlfo_eh_frame is its PT_GNU_EH_FRAME segment
// (null without one); dlfo_link_map is left null.
int FindObject(const void* address, dl_find_object* result) noexcept;

}  // namespace tessel::runtime

// The unwinder of the static libgcc (GCC 12 and later, built on glibc 2.35
// and later) looks up each frame's unwind table with _dl_find_object. Defined
// here, inside the module and hidden like all of it, the lookup binds to this
// copy instead of the C library's, so that the module still loads with the
// glibc versions that came before that function.
#include "runtime/object_lookup.h"

extern "C" int _dl_find_object(void* address, dl_find_object* result) noexcept {
  return tessel::runtime::FindObject(address, result);
}

/*
 * Walks the loaded objects with dl_iterate_phdr, whose callback tests the address against each
 * object's segments, fills the result at the first match and ends the walk.
 */
#include "runtime/object_lookup.h"

#include <link.h>

#include <cstdint>
#include <cstring>

namespace tessel::runtime {
namespace {

struct search {
  std::uintptr_t address;
  dl_find_object* result;
};

int visitObject(dl_phdr_info* info, size_t, void* data) {
  auto* s = static_cast<search*>(data);
  bool holds = false;
  std::uintptr_t lowest = UINTPTR_MAX;
  std::uintptr_t highest = 0;
  void* ehFrame = nullptr;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    const std::uintptr_t start = info->dlpi_addr + ph.p_vaddr;
    if (ph.p_type == PT_LOAD) {
      const std::uintptr_t end = start + ph.p_memsz;
      // Tested per segment, not against the whole span: with segments 0x1000-0x2000 and
      // 0x3000-0x4000, 0x2800 falls in the gap and does not match.
      if (s->address >= start && s->address < end) holds = true;
      if (start < lowest) lowest = start;
      if (end > highest) highest = end;
    } else if (ph.p_type == PT_GNU_EH_FRAME) {
      ehFrame = reinterpret_cast<void*>(start);
    }
  }
  // Zero moves the walk on to the next object; *result is still untouched, so a failed lookup
  // leaves it as it was.
  if (!holds) return 0;
  std::memset(s->result, 0, sizeof *s->result);
  s->result->dlfo_map_start = reinterpret_cast<void*>(lowest);
  s->result->dlfo_map_end = reinterpret_cast<void*>(highest);
  s->result->dlfo_eh_frame = ehFrame;
  return 1;
}

}  // namespace

int FindObject(const void* address, dl_find_object* result) noexcept {
  search s{reinterpret_cast<std::uintptr_t>(address), result};
  // The walk returns the callback's last value: 1 after a match, 0 when every object was passed
  // over.
  return dl_iterate_phdr(visitObject, &s) != 0 ? 0 : -1;
}

}  // namespace tessel::runtime

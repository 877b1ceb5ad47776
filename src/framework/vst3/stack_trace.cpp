/*
 * Walks the calling thread's stack into a fixed array of raw addresses, then turns them into text.
 * The two steps are separate: collect only stores addresses, and once the walk is over each shown
 * address gets its own pass of visit over the loaded objects, until one has a segment that holds
 * it. An address that no object holds still gets a line, so the numbering has no gaps.
 */
#include "framework/vst3/stack_trace.h"

#include <link.h>
#include <unwind.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>

namespace tessel::plugin {
namespace {

constexpr int kMaxFrames = 64;

struct frames {
  // One slot more than the lines shown, because entry 0 is StackTrace's own frame and is left out.
  uintptr_t at[kMaxFrames + 1];
  int count = 0;
};

// The unwinder's walk (libgcc_s's) finds each frame's table without the
// loader's lock.
_Unwind_Reason_Code collect(_Unwind_Context* context, void* data) {
  auto* f = static_cast<frames*>(data);
  const uintptr_t ip = _Unwind_GetIP(context);
  if (ip == 0 || f->count > kMaxFrames) return _URC_END_OF_STACK;
  f->at[f->count++] = ip;
  return _URC_NO_REASON;
}

struct holder {
  uintptr_t address;
  std::string name;
  uintptr_t base = 0;
  bool found = false;
};

// dl_iterate_phdr takes only the lock that guards the list of loaded
// objects while one is added or removed, never while constructors run.
int visit(dl_phdr_info* info, size_t, void* data) {
  auto* h = static_cast<holder*>(data);
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
    // Once the address is known not to lie below start, the subtraction cannot wrap, whereas start
    // + p_memsz could.
    if (h->address < start || h->address - start >= ph.p_memsz) continue;
    h->found = true;
    h->base = info->dlpi_addr;
    h->name =
        info->dlpi_name != nullptr && info->dlpi_name[0] != '\0' ? info->dlpi_name : "<program>";
    return 1;
  }
  return 0;
}

}  // namespace

std::string StackTrace(int skip) {
  frames f;
  _Unwind_Backtrace(collect, &f);
  std::string out;
  const int first = 1 + (skip > 0 ? skip : 0);
  for (int i = first; i < f.count && i - first < kMaxFrames; ++i) {
    holder h{f.at[i]};
    dl_iterate_phdr(visit, &h);
    char line[64];
    std::snprintf(line, sizeof line, "#%d 0x%" PRIxPTR " ", i - first, f.at[i]);
    if (!out.empty()) out += '\n';
    out += line;
    if (!h.found) {
      out += '?';
      continue;
    }
    std::snprintf(line, sizeof line, "+0x%" PRIxPTR, f.at[i] - h.base);
    out += h.name;
    out += line;
  }
  return out;
}

}  // namespace tessel::plugin

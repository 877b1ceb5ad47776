// Linked into the test build of the module with the linker's --wrap of
// FwAudioProcess, so the module's own audio entry, reached from the bridge's
// process, runs the real one and then allocates (alloc_probe.h). The shipped
// module has none of it.
#include "alloc_probe.h"

#include <cstdint>
#include <cstdlib>

#include "vst3/processor.h"

namespace {

// Through a volatile pointer, so that the compiler cannot leave out a pair
// of allocation and release.
void* volatile kept = nullptr;

void allocate(int32_t kind) {
  switch (kind) {
    case allocprobe::kMalloc:
      kept = std::malloc(64);
      break;
    case allocprobe::kCalloc:
      kept = std::calloc(8, 8);
      break;
    case allocprobe::kRealloc:
      kept = std::realloc(nullptr, 64);
      kept = std::realloc(kept, 4096);
      break;
    case allocprobe::kAlignedAlloc:
      kept = std::aligned_alloc(64, 64);
      break;
    case allocprobe::kPosixMemalign: {
      void* p = nullptr;
      if (posix_memalign(&p, 64, 64) == 0) kept = p;
      break;
    }
    case allocprobe::kOperatorNew:
      kept = new char[64];
      delete[] static_cast<char*>(kept);
      kept = nullptr;
      return;
    default:
      return;
  }
  std::free(kept);
  kept = nullptr;
}

}  // namespace

// tessel::plugin::FwAudioProcess(Handle, vst3::ProcessData*) under the
// linker's names for it.
extern "C" {
vst3::tresult __real__ZN6tessel6plugin14FwAudioProcessEmPN4vst311ProcessDataE(
    uintptr_t handle, vst3::ProcessData* data);

vst3::tresult __wrap__ZN6tessel6plugin14FwAudioProcessEmPN4vst311ProcessDataE(
    uintptr_t handle, vst3::ProcessData* data) {
  const vst3::tresult r =
      __real__ZN6tessel6plugin14FwAudioProcessEmPN4vst311ProcessDataE(handle, data);
  if (data != nullptr) allocate(data->numSamples);
  return r;
}
}

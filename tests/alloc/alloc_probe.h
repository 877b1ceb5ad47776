// The test build of the module, quarrion_alloc_probe, allocates inside every
// process call, after the block is processed, as a fault in the audio path
// would: what it calls is chosen by the block's length.
#pragma once

#include <cstdint>

namespace allocprobe {

enum Kind : int32_t {
  kMalloc = 1,         // malloc, free
  kCalloc = 2,         // calloc, free
  kRealloc = 3,        // realloc of null, realloc larger, free
  kAlignedAlloc = 4,   // aligned_alloc, free
  kPosixMemalign = 5,  // posix_memalign, free
  kOperatorNew = 6,    // new[], delete[]
};
// Blocks of any other length allocate nothing.

}  // namespace allocprobe

// The framework's own in-memory IBStream, for hosts of the framework and for
// tests. It is a binary-interface object: a C-layout record whose first
// member is the IBStream function table, allocated with malloc, reference
// counted (not atomically: one thread only).
#pragma once

#include <cstdint>

#include "vst3/stream.h"

namespace tessel::vst3io {

struct MemoryStream {
  const vst3::IBStreamVtbl* vtbl;
  uint8_t* data;     // malloc'd, capacity bytes (may be null)
  int64_t size;      // valid bytes: the highest end ever written
  int64_t capacity;  // bytes allocated
  int64_t position;
  uint32_t refCount;
  int32_t seekable;
};

// A new empty stream with one reference; null when out of memory. A
// stream that is not seekable answers seek and tell with kNotImplemented.
vst3::IBStream* NewMemoryStream(bool seekable);

// The record behind a stream made by NewMemoryStream.
inline MemoryStream* AsMemoryStream(vst3::IBStream* s) {
  return reinterpret_cast<MemoryStream*>(s);
}

}  // namespace tessel::vst3io

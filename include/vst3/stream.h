// IBStream: the byte streams through which the host passes state.
#pragma once

#include "vst3/types.h"

namespace vst3 {

// Seek modes of IBStream::seek.
inline constexpr int32 kIBSeekSet = 0;  // from the start
inline constexpr int32 kIBSeekCur = 1;  // from the current position
inline constexpr int32 kIBSeekEnd = 2;  // from the end

// ---------------------------------------------------------------------------
// IBStream (base FUnknown)
// A byte stream; the out-arguments of read, write and seek may be null.
inline constexpr TUID IBStream_iid = make_iid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);

struct IBStreamVtbl {
  tresult (*queryInterface)(void* self, const uint8_t* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  tresult (*read)(void* self, void* buffer, int32 numBytes, int32* numBytesRead);
  tresult (*write)(void* self, void* buffer, int32 numBytes, int32* numBytesWritten);
  tresult (*seek)(void* self, int64 pos, int32 mode, int64* result);
  tresult (*tell)(void* self, int64* pos);
};

struct IBStream {
  const IBStreamVtbl* vtbl;
  using Vtbl = IBStreamVtbl;
  static constexpr TUID iid = IBStream_iid;
};

static_assert(sizeof(IBStreamVtbl) == 7 * kSlotSize);
static_assert(offsetof(IBStreamVtbl, read) == 3 * kSlotSize);
static_assert(offsetof(IBStreamVtbl, write) == 4 * kSlotSize);
static_assert(offsetof(IBStreamVtbl, seek) == 5 * kSlotSize);
static_assert(offsetof(IBStreamVtbl, tell) == 6 * kSlotSize);

}  // namespace vst3

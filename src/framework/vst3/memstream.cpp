/*
 * Builds an in-memory stream and the functions behind its IBStream table. Read, write and seek
 * share one position, which may lie beyond the valid bytes: a read there returns nothing, and a
 * write grows the buffer as needed and leaves zeros in the gap. A failed growth leaves the stream
 * as it was. The record comes from malloc, and its final release frees both buffer and record.
 */
#include "framework/vst3/memstream.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace tessel::vst3io {

namespace {

using vst3::int32;
using vst3::int64;
using vst3::tresult;

constexpr int64_t kInitialCapacity = 64;
// Growth stops doubling beyond this (1 TiB).
constexpr int64_t kMaxDoublingFrom = int64_t{1} << 40;

MemoryStream* self(void* s) { return static_cast<MemoryStream*>(s); }

uint32_t memstream_addRef(void* s) {
  if (!s) return 0;
  return ++self(s)->refCount;
}

uint32_t memstream_release(void* s) {
  if (!s) return 0;
  MemoryStream* m = self(s);
  const uint32_t left = --m->refCount;
  if (left == 0) {
    std::free(m->data);
    std::free(m);
  }
  return left;
}

tresult memstream_queryInterface(void* s, const uint8_t* iid, void** obj) {
  if (!s || !obj) return vst3::kInvalidArgument;
  if (iid && (std::memcmp(iid, vst3::FUnknown_iid.data(), 16) == 0 ||
              std::memcmp(iid, vst3::IBStream_iid.data(), 16) == 0)) {
    memstream_addRef(s);
    *obj = s;
    return vst3::kResultOk;
  }
  *obj = nullptr;
  return vst3::kNoInterface;
}

tresult memstream_read(void* s, void* buffer, int32 n, int32* count) {
  if (!s || n < 0 || (!buffer && n != 0)) return vst3::kInvalidArgument;
  MemoryStream* m = self(s);
  // Clamped to 0 because the position may lie past the end. At size 201 and position 198, a
  // request for 8 bytes gets 3.
  const int64_t avail = m->size > m->position ? m->size - m->position : 0;
  const int64_t k = n < avail ? n : avail;
  // Skipped for an empty read, when either pointer may be null.
  if (k > 0) std::memcpy(buffer, m->data + m->position, static_cast<size_t>(k));
  m->position += k;
  if (count) *count = static_cast<int32>(k);
  return vst3::kResultOk;
}

// Makes room for `need` bytes: 64 at first, then doubling.
tresult grow(MemoryStream* m, int64_t need) {
  if (need <= m->capacity) return vst3::kResultOk;
  int64_t c = m->capacity > 0 ? m->capacity : kInitialCapacity;
  while (c < need) {
    // Tested before doubling, so c stops at 2^41 at the latest and can't overflow.
    if (c > kMaxDoublingFrom) return vst3::kOutOfMemory;
    c *= 2;
  }
  // On failure realloc keeps the old block, so m still owns valid data.
  auto* data = static_cast<uint8_t*>(std::realloc(m->data, static_cast<size_t>(c)));
  if (!data) return vst3::kOutOfMemory;
  // Clears from the end of the valid bytes, not from the old capacity. Bytes past size therefore
  // stay zero, and a later write beyond the end finds its gap already filled.
  std::memset(data + m->size, 0, static_cast<size_t>(c - m->size));
  m->data = data;
  m->capacity = c;
  return vst3::kResultOk;
}

tresult memstream_write(void* s, void* buffer, int32 n, int32* count) {
  if (!s || n < 0) return vst3::kInvalidArgument;
  if (!buffer && n != 0) return vst3::kInvalidArgument;
  // Returns before growing, so an empty write past the end doesn't change size.
  if (n == 0) {
    if (count) *count = 0;
    return vst3::kResultOk;
  }
  MemoryStream* m = self(s);
  // A position sought close to the int64 limit cannot be written at.
  if (m->position > std::numeric_limits<int64_t>::max() - n) return vst3::kOutOfMemory;
  const int64_t need = m->position + n;
  if (tresult r = grow(m, need); r != vst3::kResultOk) return r;
  std::memcpy(m->data + m->position, buffer, static_cast<size_t>(n));
  m->position = need;
  // Overwriting earlier bytes must not shorten the stream.
  if (need > m->size) m->size = need;
  if (count) *count = n;
  return vst3::kResultOk;
}

tresult memstream_seek(void* s, int64 offset, int32 mode, int64* result) {
  if (!s) return vst3::kInvalidArgument;
  MemoryStream* m = self(s);
  if (!m->seekable) return vst3::kNotImplemented;
  int64_t pos = 0;
  switch (mode) {
    case vst3::kIBSeekSet:
      if (offset < 0) return vst3::kInvalidArgument;
      pos = offset;
      break;
    case vst3::kIBSeekCur:
    case vst3::kIBSeekEnd: {
      const int64_t base = mode == vst3::kIBSeekCur ? m->position : m->size;
      // Both overflow and a negative sum are refused with the position unchanged: with size 10, an
      // offset of -10 from the end gives 0, while -11 is rejected.
      if (__builtin_add_overflow(base, offset, &pos) || pos < 0) return vst3::kInvalidArgument;
      break;
    }
    default:
      return vst3::kInvalidArgument;
  }
  m->position = pos;
  if (result) *result = pos;
  return vst3::kResultOk;
}

tresult memstream_tell(void* s, int64* pos) {
  if (!s || !pos) return vst3::kInvalidArgument;
  MemoryStream* m = self(s);
  if (!m->seekable) return vst3::kNotImplemented;
  *pos = m->position;
  return vst3::kResultOk;
}

const vst3::IBStreamVtbl kMemoryStreamVtbl = {
    memstream_queryInterface, memstream_addRef, memstream_release, memstream_read,
    memstream_write,          memstream_seek,   memstream_tell,
};

}  // namespace

vst3::IBStream* NewMemoryStream(bool seekable) {
  auto* m = static_cast<MemoryStream*>(std::malloc(sizeof(MemoryStream)));
  if (!m) return nullptr;
  *m = MemoryStream{&kMemoryStreamVtbl, nullptr, 0, 0, 0, 1, seekable ? 1 : 0};
  return reinterpret_cast<vst3::IBStream*>(m);
}

}  // namespace tessel::vst3io

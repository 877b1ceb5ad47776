// Byte streams of the state format: the writer a state is saved into, the
// reader it is loaded from, and little-endian helpers for the fixed-size
// fields that plug-in custom blocks use as well.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "framework/errors/error.h"

namespace tessel::state {

// End of data before anything was read ("EOF"), and end of data in the
// middle of a field ("unexpected EOF").
const Error& ErrEOF();
const Error& ErrUnexpectedEOF();

class Writer {
 public:
  virtual ~Writer() = default;
  // Writes the bytes; a count below data.size() without an error is a
  // short write.
  virtual Result<size_t> Write(std::span<const uint8_t> data) = 0;
};

class Reader {
 public:
  virtual ~Reader() = default;
  // Reads up to buf.size() bytes; 0 means end of data (for a non-empty buf).
  virtual Result<size_t> Read(std::span<uint8_t> buf) = 0;
};

// A growable in-memory writer.
class BufferWriter final : public Writer {
 public:
  Result<size_t> Write(std::span<const uint8_t> data) override;
  const std::vector<uint8_t>& Bytes() const { return bytes; }
  std::vector<uint8_t> Take() { return std::move(bytes); }

 private:
  std::vector<uint8_t> bytes;
};

// A reader over bytes it does not own.
class BytesReader final : public Reader {
 public:
  explicit BytesReader(std::span<const uint8_t> data) : data(data) {}
  Result<size_t> Read(std::span<uint8_t> buf) override;
  size_t Remaining() const { return data.size() - pos; }

 private:
  std::span<const uint8_t> data;
  size_t pos = 0;
};

// Reads at most `limit` bytes from `inner`, then reports end of data.
class LimitedReader final : public Reader {
 public:
  LimitedReader(Reader& inner, uint64_t limit) : inner(inner), remaining(limit) {}
  Result<size_t> Read(std::span<uint8_t> buf) override;
  uint64_t Remaining() const { return remaining; }

 private:
  Reader& inner;
  uint64_t remaining;
};

// Writes all of `data` in one Write call; a short write gives
// ErrShortWrite ("short write").
Error WriteAll(Writer& w, std::span<const uint8_t> data);

// Fills `buf` completely: ErrEOF when nothing was read, ErrUnexpectedEOF
// when the data ends part way.
Error ReadFull(Reader& r, std::span<uint8_t> buf);

// Reads to the end of data, but at most `limit` bytes (the result then has
// `limit` bytes and the rest stays unread).
Result<std::vector<uint8_t>> ReadAll(Reader& r, size_t limit);

// Reads and drops exactly `n` bytes (ErrEOF/ErrUnexpectedEOF when the data
// ends first), in small chunks: a hostile length allocates nothing.
Error Discard(Reader& r, uint64_t n);
// Reads and drops everything up to the end of data.
Error DiscardAll(Reader& r);

// Little-endian fixed-size fields.
template <typename T>
void PutLE(uint8_t* out, T v) {
  static_assert(std::is_trivially_copyable_v<T> && (sizeof(T) == 4 || sizeof(T) == 8));
  using U = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
  U u = std::bit_cast<U>(v);
  for (size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<uint8_t>(u >> (8 * i));
}

template <typename T>
T GetLE(const uint8_t* in) {
  static_assert(std::is_trivially_copyable_v<T> && (sizeof(T) == 4 || sizeof(T) == 8));
  using U = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
  U u = 0;
  for (size_t i = 0; i < sizeof(T); ++i) u |= static_cast<U>(in[i]) << (8 * i);
  return std::bit_cast<T>(u);
}

template <typename T>
Error WriteLE(Writer& w, T v) {
  uint8_t buf[sizeof(T)];
  PutLE(buf, v);
  return WriteAll(w, buf);
}

template <typename T>
Result<T> ReadLE(Reader& r) {
  uint8_t buf[sizeof(T)];
  if (Error err = ReadFull(r, buf)) return Fail(err);
  return GetLE<T>(buf);
}

}  // namespace tessel::state

/*
 * Implements the in-memory streams and the helpers that loop over partial reads. A reader reports
 * end of data as a count of 0, and each helper decides what that means: an error for ReadFull and
 * Discard, a normal finish for ReadAll and DiscardAll. Errors from the underlying stream are
 * passed on unchanged.
 */
#include "framework/state/io.h"

#include <algorithm>

namespace tessel::state {

const Error& ErrEOF() {
  // Allocated once and never freed, so the reference stays valid during static destruction.
  static const Error& e = *new Error(Error::Sentinel("EOF"));
  return e;
}

const Error& ErrUnexpectedEOF() {
  static const Error& e = *new Error(Error::Sentinel("unexpected EOF"));
  return e;
}

Result<size_t> BufferWriter::Write(std::span<const uint8_t> data) {
  bytes.insert(bytes.end(), data.begin(), data.end());
  return data.size();
}

Result<size_t> BytesReader::Read(std::span<uint8_t> buf) {
  const size_t n = std::min(buf.size(), data.size() - pos);
  // Skipped for 0 bytes, since an empty span may hold a null pointer.
  if (n > 0) std::memcpy(buf.data(), data.data() + pos, n);
  pos += n;
  return n;
}

Result<size_t> LimitedReader::Read(std::span<uint8_t> buf) {
  if (remaining == 0 || buf.empty()) return size_t{0};
  if (buf.size() > remaining) buf = buf.first(static_cast<size_t>(remaining));
  auto n = inner.Read(buf);
  if (!n) return n;
  // Capped so that an inner count above the request cannot wrap the unsigned remainder.
  remaining -= std::min<uint64_t>(*n, remaining);
  return n;
}

Error WriteAll(Writer& w, std::span<const uint8_t> data) {
  auto n = w.Write(data);
  if (!n) return n.error();
  if (*n != data.size()) return ErrShortWrite();
  return Error();
}

Error ReadFull(Reader& r, std::span<uint8_t> buf) {
  size_t got = 0;
  while (got < buf.size()) {
    auto n = r.Read(buf.subspan(got));
    if (!n) return n.error();
    // With 2 of 4 bytes read the field is cut short; with none read it is a plain end of data. An
    // empty buf succeeds without reading.
    if (*n == 0) return got == 0 ? ErrEOF() : ErrUnexpectedEOF();
    got += std::min(*n, buf.size() - got);
  }
  return Error();
}

Result<std::vector<uint8_t>> ReadAll(Reader& r, size_t limit) {
  std::vector<uint8_t> out;
  uint8_t chunk[4096];
  while (out.size() < limit) {
    // Never asks beyond the limit: for 5000 it requests at most 4096, then 904 after a full first
    // read.
    const size_t want = std::min(sizeof chunk, limit - out.size());
    auto n = r.Read(std::span<uint8_t>(chunk, want));
    if (!n) return Fail(n.error());
    if (*n == 0) break;
    out.insert(out.end(), chunk, chunk + std::min(*n, want));
  }
  return out;
}

Error Discard(Reader& r, uint64_t n) {
  uint8_t chunk[4096];
  uint64_t left = n;
  while (left > 0) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof chunk, left));
    auto got = r.Read(std::span<uint8_t>(chunk, want));
    if (!got) return got.error();
    // left still equals n only if nothing has been dropped yet.
    if (*got == 0) return left == n ? ErrEOF() : ErrUnexpectedEOF();
    left -= std::min<uint64_t>(*got, left);
  }
  return Error();
}

Error DiscardAll(Reader& r) {
  uint8_t chunk[4096];
  for (;;) {
    auto got = r.Read(chunk);
    if (!got) return got.error();
    if (*got == 0) return Error();
  }
}

}  // namespace tessel::state

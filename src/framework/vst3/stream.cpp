/*
 * Turns the calls of a host's stream table into Results. Read, Write, Seek and Tell check the
 * wrapper, the table slot and the host's result code before they use a count or position the host
 * wrote. ReadAll is built on them: it learns the length from Tell and a seek to the end, goes back
 * and reads into a buffer of that size, or leaves the work to readChunked when it gets no usable
 * positions. The position lives in the host's stream, so a call starts where the one before it
 * stopped.
 */
#include "framework/vst3/stream.h"

#include <algorithm>
#include <limits>

#include "framework/vst3/stream_error.h"

namespace tessel::vst3io {

namespace {

constexpr size_t kMaxCall = static_cast<size_t>(std::numeric_limits<int32_t>::max());

std::unexpected<Error> hostFailed(const char* op, int32_t code) {
  return Fail(StreamError{op, code}.AsError());
}

// A host table with an empty slot is treated as a host that does not
// implement that call.
constexpr int32_t kMissingSlot = vst3::kNotImplemented;

}  // namespace

Result<size_t> StreamWrapper::Read(std::span<uint8_t> buf) {
  if (!ok()) return Fail(ErrNilStream());
  if (buf.empty()) return size_t{0};
  const auto n = static_cast<int32_t>(std::min(buf.size(), kMaxCall));
  int32_t got = 0;
  if (stream->vtbl->read == nullptr) return hostFailed("read", kMissingSlot);
  const int32_t r = stream->vtbl->read(stream, buf.data(), n, &got);
  if (r != vst3::kResultOk) return hostFailed("read", r);
  // A count beyond the request would claim bytes that are not in buf.
  if (got < 0 || got > n) return Fail(ErrInvalidLength());
  return static_cast<size_t>(got);
}

Result<size_t> StreamWrapper::Write(std::span<const uint8_t> data) {
  if (!ok()) return Fail(ErrNilStream());
  if (data.empty()) return size_t{0};
  // A span longer than kMaxCall is written only in part. The short-write check compares with n,
  // not data.size(), so the caller has to look at the returned count.
  const auto n = static_cast<int32_t>(std::min(data.size(), kMaxCall));
  int32_t written = 0;
  if (stream->vtbl->write == nullptr) return hostFailed("write", kMissingSlot);
  // IBStream::write takes a non-const buffer; hosts only read from it.
  const int32_t r = stream->vtbl->write(stream, const_cast<uint8_t*>(data.data()), n, &written);
  if (r != vst3::kResultOk) return hostFailed("write", r);
  if (written != n) return Fail(ErrShortWrite());
  return static_cast<size_t>(n);
}

Result<int64_t> StreamWrapper::Seek(int64_t offset, int32_t mode) {
  if (!ok()) return Fail(ErrNilStream());
  int64_t pos = 0;
  if (stream->vtbl->seek == nullptr) return hostFailed("seek", kMissingSlot);
  const int32_t r = stream->vtbl->seek(stream, offset, mode, &pos);
  if (r != vst3::kResultOk) return hostFailed("seek", r);
  return pos;
}

Result<int64_t> StreamWrapper::Tell() {
  if (!ok()) return Fail(ErrNilStream());
  int64_t pos = 0;
  if (stream->vtbl->tell == nullptr) return hostFailed("tell", kMissingSlot);
  const int32_t r = stream->vtbl->tell(stream, &pos);
  if (r != vst3::kResultOk) return hostFailed("tell", r);
  return pos;
}

Result<std::vector<uint8_t>> StreamWrapper::ReadAll() {
  if (!ok()) return Fail(ErrNilStream());
  auto p0 = Tell();
  if (!p0) return readChunked();
  auto end = Seek(0, SeekEnd);
  // Positions a host reports below zero are as good as a failed seek.
  if (!end || *p0 < 0 || *end < 0) return readChunked();
  const int64_t length = *end - *p0;
  // Covers a position past the end too: at 12 in a stream of 10 the length is -2, and the result
  // is empty without a read.
  if (length <= 0) {
    if (auto back = Seek(*p0, SeekSet); !back) return Fail(back.error());
    return std::vector<uint8_t>();
  }
  // Tested before the allocation below, so a length the host merely claims cannot make the vector
  // larger than MaxStreamSize.
  if (length > MaxStreamSize) return Fail(ErrInvalidLength());
  if (auto back = Seek(*p0, SeekSet); !back) return readChunked();

  std::vector<uint8_t> out(static_cast<size_t>(length));
  size_t got = 0;
  while (got < out.size()) {
    auto n = Read(std::span<uint8_t>(out).subspan(got));
    if (!n) return Fail(n.error());
    // The host may deliver less than it claimed. If 1000 bytes were announced and reads stop after
    // 600, the resize below cuts off the 400 zero bytes that were never filled.
    if (*n == 0) break;
    got += *n;
  }
  out.resize(got);
  return out;
}

Result<std::vector<uint8_t>> StreamWrapper::readChunked() {
  std::vector<uint8_t> out;
  uint8_t chunk[readChunkSize];
  for (;;) {
    auto n = Read(chunk);
    if (!n) return Fail(n.error());
    if (*n == 0) break;
    if (out.size() + *n > static_cast<size_t>(MaxStreamSize)) return Fail(ErrInvalidLength());
    out.insert(out.end(), chunk, chunk + *n);
    if (*n < sizeof chunk) break;
  }
  return out;
}

}  // namespace tessel::vst3io

// StreamWrapper: the framework's view of a host IBStream for the length of
// one host call. It takes no reference on the stream and never keeps it.
// It is also a state::Reader/Writer, so a state can be read from or written
// to a host stream directly.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "framework/errors/error.h"
#include "framework/state/io.h"
#include "framework/vst3/types.h"

namespace tessel::vst3io {

class StreamWrapper final : public state::Reader, public state::Writer {
 public:
  explicit StreamWrapper(vst3::IBStream* stream) : stream(stream) {}

  bool ok() const { return stream != nullptr && stream->vtbl != nullptr; }

  // Up to 2^31 - 1 bytes per call; 0 means end of data. A count the host
  // reports outside 0..requested is ErrInvalidLength.
  Result<size_t> Read(std::span<uint8_t> buf) override;
  // A count other than the one requested is ErrShortWrite.
  Result<size_t> Write(std::span<const uint8_t> data) override;
  Result<int64_t> Seek(int64_t offset, int32_t mode);
  Result<int64_t> Tell();

  // Everything from the current position to the end, at most MaxStreamSize
  // bytes. The length is learnt by seeking; a stream that cannot seek is
  // read in readChunkSize chunks until a short or empty read.
  Result<std::vector<uint8_t>> ReadAll();

 private:
  Result<std::vector<uint8_t>> readChunked();

  vst3::IBStream* stream;
};

inline StreamWrapper NewStreamWrapper(vst3::IBStream* stream) { return StreamWrapper(stream); }

}  // namespace tessel::vst3io

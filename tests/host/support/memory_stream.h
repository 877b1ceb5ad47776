// A host IBStream over memory, with switches that make it misbehave the way
// real host streams can.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "support/host_object.h"
#include "vst3/stream.h"

namespace testhost {

class MemoryStream : public HostObject {
 public:
  struct Options {
    // seek answers kResultFalse and does not move.
    bool failSeek = false;
    // tell answers kResultFalse.
    bool failTell = false;
    // write answers kResultFalse and writes nothing.
    bool failWrite = false;
    // read answers kResultFalse and reads nothing.
    bool failRead = false;
    // read throws std::runtime_error("host stream failed"), as a host written
    // in C++ may let an exception of its own out of its stream.
    bool throwOnRead = false;
    // Each write stores at most this many bytes (and reports that many).
    std::optional<int32_t> maxBytesPerWrite;
    // Each read delivers at most this many bytes.
    std::optional<int32_t> maxBytesPerRead;
    // Where reading and writing start, e.g. after a host's own header.
    int64_t startPosition = 0;
  };

  MemoryStream() : MemoryStream(std::vector<uint8_t>{}, Options{}) {}
  explicit MemoryStream(Options options) : MemoryStream(std::vector<uint8_t>{}, options) {}
  explicit MemoryStream(std::vector<uint8_t> bytes) : MemoryStream(std::move(bytes), Options{}) {}
  MemoryStream(std::vector<uint8_t> bytes, Options options);

  vst3::IBStream* get() { return face_.get(); }

  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  // The bytes from the start position on (what a module wrote there).
  std::vector<uint8_t> BytesFromStart() const;
  int64_t Position() const { return pos_; }
  Options& options() { return options_; }

  int ReadCalls() const { return reads_; }
  int WriteCalls() const { return writes_; }
  int SeekCalls() const { return seeks_; }
  int TellCalls() const { return tells_; }

  vst3::tresult QueryInterfaceImpl(const uint8_t* iid, void** obj);

 private:
  static vst3::tresult Read(void* self, void* buffer, int32_t numBytes, int32_t* numBytesRead);
  static vst3::tresult Write(void* self, void* buffer, int32_t numBytes, int32_t* numBytesWritten);
  static vst3::tresult Seek(void* self, int64_t pos, int32_t mode, int64_t* result);
  static vst3::tresult Tell(void* self, int64_t* pos);

  Face<vst3::IBStream> face_;
  std::vector<uint8_t> bytes_;
  Options options_;
  int64_t pos_ = 0;
  int reads_ = 0;
  int writes_ = 0;
  int seeks_ = 0;
  int tells_ = 0;
};

}  // namespace testhost
